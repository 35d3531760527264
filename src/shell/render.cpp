#include "shell/render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/app_error.h"
#include "shell/line_ends.h"
#include "shell/placeholders.h"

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

// The whole file, or nothing when it cannot be opened or read (a missing
// file, no permission, a directory: the user reads the same message).
bool ReadWholeFile(const std::string& file_name, std::string& content) {
  FileDescriptor file(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string RenderTemplate(const std::string& file_name, const std::vector<std::string>& values) {
  std::string content;
  if (!ReadWholeFile(file_name, content)) {
    throw AppError("Unable to open file \"" + file_name + "\"");
  }
  // The template is taken as lines first, so its own line ends are already
  // single line feeds in the text the placeholder errors show; the filled text
  // is split again because a value may bring line breaks of its own.
  return NormalizeLineEnds(FormatTemplate(NormalizeLineEnds(content), values));
}

}  // namespace stempeluhr
