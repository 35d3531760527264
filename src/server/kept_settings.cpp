#include "server/kept_settings.h"

namespace stempeluhr {

bool KeptSettings::Stale(const std::string& path) {
  if (!settings_ || reload_requested_ || path != path_) return true;
  // A file that went away is read again, so that its error is the one shown.
  const std::optional<FileIdentity> now = CurrentIdentity(path);
  return !now || now != identity_;
}

void KeptSettings::Load(const std::string& path) {
  settings_.reset();
  reload_requested_ = false;
  path_ = path;
  // The identity is taken before reading: a change while reading shows as a
  // change at the next check rather than being missed.
  identity_ = CurrentIdentity(path);
  settings_ = std::make_unique<Settings>(Settings::Load(path));
}

}  // namespace stempeluhr
