// What tells one state of a file from another without reading it: the file
// (device and inode, so a replaced file differs), its size and its
// modification and status change times. Long-lived processes keep this next
// to what they read from a file and compare it with a fresh stat() later.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace stempeluhr {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

inline FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The identity of the file at `path` now; nullopt when it cannot be seen.
inline std::optional<FileIdentity> CurrentIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

}  // namespace stempeluhr
