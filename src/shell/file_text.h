// Reads a whole small file (a template, the settings file) with plain POSIX
// calls: no iostreams, whose locale set-up would cost every request start.
// Only regular files are read: a FIFO would wait for a writer forever and a
// device such as /dev/zero never ends.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>

#include "shell/file_identity.h"

namespace stempeluhr {

enum class FileRead {
  kDone,
  kCannotOpen,      // missing, no permission, or a read error
  kNotRegularFile,  // a directory, FIFO, socket or device
  kTooLarge,        // more than the caller's limit
};

// Who may reach a file: its owner and its permission bits (st_mode & 07777).
struct FileAccess {
  uid_t owner = 0;
  mode_t permissions = 0;
};

// Appends the file's bytes to `content`. `content` may hold part of the file
// when the result is not kDone. `identity` and `access`, when given, receive
// those of the opened file as it was before reading (so a check of them is
// a check of what was read, not of whatever the path names a moment later).
FileRead ReadFileText(const std::string& path, std::string& content,
                      std::size_t max_bytes = std::numeric_limits<std::size_t>::max(),
                      FileIdentity* identity = nullptr, FileAccess* access = nullptr);

}  // namespace stempeluhr
