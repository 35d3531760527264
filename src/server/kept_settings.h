// The settings of a long-lived process: the file is read once and kept, and
// read again when its path changes, the file on disk changed (another inode,
// size or modification time) or a reload was asked for (SIGHUP). Checking
// costs one stat() per request. Not thread-safe; one per process.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/file_identity.h"
#include "shell/settings.h"

namespace stempeluhr {

class KeptSettings {
 public:
  // True when Load() must run before current() may be used for `path`.
  bool Stale(const std::string& path);
  // Reads `path` (see Settings::Load for its errors). After a failure there
  // are no settings until a later Load() succeeds.
  void Load(const std::string& path);
  // The next Stale() answers true.
  void RequestReload() { reload_requested_ = true; }

  // Valid until the next Load().
  const Settings& current() const { return *settings_; }

 private:
  std::unique_ptr<Settings> settings_;
  std::string path_;
  std::optional<FileIdentity> identity_;
  bool reload_requested_ = false;
};

}  // namespace stempeluhr
