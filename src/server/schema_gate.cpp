/*
 * Checks the schema version by loading the settings, connecting and requiring the version. After
 * one pass, passed_ skips all of this. Only SchemaTooOld refuses; any other std::exception admits
 * the request and is logged once per distinct message.
 */
#include "server/schema_gate.h"

#include <cstdio>
#include <exception>

#include "shell/settings.h"
#include "store/connection.h"
#include "store/db_settings.h"
#include "store/schema_version.h"

namespace stempeluhr {

bool SchemaGate::Admits() {
  if (passed_) return true;
  try {
    // Read afresh at each try: the settings may be repaired meanwhile.
    const Settings settings = Settings::Load(SettingsPath(settings_path_.c_str()));
    Connection connection(ReadDatabaseSettings(settings));
    RequireSchemaVersion(connection);
    passed_ = true;
    return true;
  } catch (const SchemaTooOld& refusal) {
    std::fprintf(stderr, "stempeluhr: %s\n", refusal.what());
    return false;
  } catch (const std::exception& failure) {
    const std::string reason = failure.what();
    if (reason != last_logged_) {
      std::fprintf(stderr,
                   "stempeluhr: schema version not checked yet (%s); asked again "
                   "before the next request\n",
                   reason.c_str());
      last_logged_ = reason;
    }
    return true;
  }
}

}  // namespace stempeluhr
