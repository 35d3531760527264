#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "admin_context.h"

namespace stempeluhr::admin {
namespace {

// O_EXCL fails on anything already at the path, a dangling link included.
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// An existing file, for --force. O_NONBLOCK: a FIFO at the path would
// otherwise hold the open until a reader comes, before the check for a
// regular file could refuse it; writes to a regular file ignore it.
constexpr int kReopen = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr mode_t kOwnerOnly = 0600;
constexpr char kNotRegular[] = " is not a regular file; --force replaces only regular files";

}  // namespace

OutputFile::OutputFile(std::string path, ExistingFile existing) : path_(std::move(path)) {
  fd_ = FileDescriptor(::open(path_.c_str(), kCreate, kOwnerOnly));
  if (fd_.is_open()) {
    created_ = true;
    return;
  }
  if (errno != EEXIST) throw Refusal(Failure("cannot write"));
  const std::string quoted = "\"" + path_ + "\"";
  const std::string link_refusal =
      quoted + " is a symbolic link; the export is never written through a link";
  if (existing == ExistingFile::kRefuse) {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) throw Refusal(link_refusal);
    throw Refusal(quoted + " exists already; give --force to replace it");
  }
  fd_ = FileDescriptor(::open(path_.c_str(), kReopen));
  if (!fd_.is_open()) {
    if (errno == ELOOP) throw Refusal(link_refusal);
    // A FIFO without a reader, or a device without its driver.
    if (errno == ENXIO) throw Refusal(quoted + kNotRegular);
    throw Refusal(Failure("cannot write"));
  }
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) throw Refusal(Failure("cannot write"));
  if (!S_ISREG(info.st_mode)) throw Refusal(quoted + kNotRegular);
  if (::fchmod(fd_.get(), kOwnerOnly) != 0) {
    throw Refusal(Failure("cannot restrict the rights of"));
  }
}

OutputFile::~OutputFile() {
  if (created_ && !kept_) ::unlink(path_.c_str());
}

void OutputFile::Write(std::string_view content) {
  Append(content);
  Close();
}

void OutputFile::Append(std::string_view content) {
  held_.append(content);
  if (held_.size() >= kWriteSize) {
    WriteOut(held_);
    held_.clear();
  }
}

void OutputFile::Close() {
  WriteOut(held_);
  held_.clear();
  if (!fd_.Close()) throw Refusal(Failure("cannot write"));
}

void OutputFile::WriteOut(std::string_view content) {
  if (!created_ && !emptied_) {
    if (::ftruncate(fd_.get(), 0) != 0) throw Refusal(Failure("cannot write"));
    emptied_ = true;
  }
  while (!content.empty()) {
    const ssize_t written = ::write(fd_.get(), content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Refusal(Failure("cannot write"));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string OutputFile::Failure(const std::string& what) const {
  const int error = errno;
  return what + " \"" + path_ + "\": " + std::strerror(error);
}

}  // namespace stempeluhr::admin
