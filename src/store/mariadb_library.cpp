#include "store/mariadb_library.h"

#include <dlfcn.h>

#include <string>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

std::string LoadFailure(const char* detail) {
  return std::string("Cannot load the MariaDB client library ") + kMariaDBLibraryFile + ": " +
         (detail != nullptr ? detail : "unknown error");
}

MariaDBLibrary Load() {
  // Never closed: the library keeps internal state (and thread-local data)
  // for the rest of the process.
  void* handle = dlopen(kMariaDBLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw AppError(LoadFailure(dlerror()));
  MariaDBLibrary library;
#define STEMPELUHR_MARIADB_RESOLVE(name)                                         \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
  if (library.name == nullptr) throw AppError(LoadFailure(dlerror()));
  STEMPELUHR_MARIADB_FUNCTIONS(STEMPELUHR_MARIADB_RESOLVE)
#undef STEMPELUHR_MARIADB_RESOLVE
  return library;
}

}  // namespace

const MariaDBLibrary& MariaDB() {
  // A throwing initialiser leaves the static uninitialised, so a later call
  // tries again.
  static const MariaDBLibrary library = Load();
  return library;
}

}  // namespace stempeluhr
