#include "shell/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace stempeluhr {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FileRead ReadFileText(const std::string& path, std::string& content, std::size_t max_bytes,
                      FileIdentity* identity, FileAccess* access) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  // before the type check below could refuse it. Regular files ignore it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return FileRead::kCannotOpen;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return FileRead::kCannotOpen;
  if (!S_ISREG(info.st_mode)) return FileRead::kNotRegularFile;
  if (identity != nullptr) *identity = IdentityOf(info);
  if (access != nullptr) *access = FileAccess{info.st_uid, info.st_mode & 07777};
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return FileRead::kTooLarge;
  content.reserve(content.size() + static_cast<std::size_t>(info.st_size));
  // The size is counted again while reading: the file may grow meanwhile.
  std::size_t total = 0;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) return FileRead::kDone;
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileRead::kCannotOpen;
    }
    total += static_cast<std::size_t>(n);
    if (total > max_bytes) return FileRead::kTooLarge;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace stempeluhr
