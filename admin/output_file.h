// A file the payroll export writes. It holds pay data, so it is created for
// the operator alone (mode 0600); it is never opened through a symbolic link
// (a link planted in a shared folder such as /tmp would send the data, or
// the truncation, wherever it points); an existing file is replaced only when
// the operator asked for it (--force).
#pragma once

#include <string>
#include <string_view>

#include "shell/file_descriptor.h"

namespace stempeluhr::admin {

enum class ExistingFile { kRefuse, kReplace };

class OutputFile {
 public:
  // Opens `path` for writing and leaves what is in it alone until Write.
  // Throws Refusal naming the file when it exists (kRefuse), is a symbolic
  // link or no regular file, or cannot be created or opened. A file that is
  // replaced becomes readable by its owner alone too.
  OutputFile(std::string path, ExistingFile existing);
  // Closes the file; removes it again when this object created it and Keep
  // was not called, so that a failed export leaves no part behind.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // `content` becomes the whole file, which is then closed. Throws Refusal
  // when a write or the close fails.
  void Write(std::string_view content);

  // Adds `content` to what this object wrote so far (a replaced file loses
  // its old content at the first write). Written in pieces of about
  // kWriteSize, so an export of any size is never held whole. Throws Refusal
  // when a write fails.
  void Append(std::string_view content);

  // Writes what Append holds back and closes the file; throws Refusal when
  // that fails.
  void Close();

  // The export is complete: the file stays.
  void Keep() { kept_ = true; }

 private:
  // `what` "\"path\": " and the reason errno names.
  std::string Failure(const std::string& what) const;
  void WriteOut(std::string_view content);

  // Enough to keep the writes few, small beside a month's export.
  static constexpr std::size_t kWriteSize = 64 * 1024;

  std::string path_;
  FileDescriptor fd_;
  bool created_ = false;
  bool kept_ = false;
  bool emptied_ = false;  // a replaced file's old content is gone
  std::string held_;      // appended, not yet written
};

}  // namespace stempeluhr::admin
