#include "server/kept_settings.h"

namespace stempeluhr {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

bool KeptSettings::Stale(const std::string& path) {
  if (!settings_ || reload_requested_ || path != path_) return true;
  struct stat now {};
  // A file that went away is read again, so that its error is the one shown.
  return ::stat(path.c_str(), &now) != 0 || !SameFile(now, identity_);
}

void KeptSettings::Load(const std::string& path) {
  settings_.reset();
  reload_requested_ = false;
  path_ = path;
  // The identity is taken before reading: a change while reading shows as a
  // change at the next check rather than being missed.
  if (::stat(path.c_str(), &identity_) != 0) identity_ = {};
  settings_ = std::make_unique<Settings>(Settings::Load(path));
}

}  // namespace stempeluhr
