/*
 * Loads libfcgi at run time and fills the table of function pointers from the shared list of
 * names, so callers reach the library only through Fcgi(). A missing file, a missing symbol or a
 * failing FCGX_Init leaves the optional empty. Because the table is a function-local static, the
 * load runs once, and after a failure Fcgi() returns nullptr for the rest of the process.
 */
#include "server/fcgi_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>

namespace stempeluhr {
namespace {

std::optional<FcgiLibrary> Load() {
  void* handle = dlopen(kFcgiLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "stempeluhr: cannot load %s: %s\n", kFcgiLibraryFile, dlerror());
    return std::nullopt;
  }
  FcgiLibrary library;
// Each listed name becomes one dlsym lookup cast to the type of its field, and the first symbol
// not found ends Load with nullopt.
#define STEMPELUHR_FCGI_RESOLVE(name)                                            \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
  if (library.name == nullptr) {                                                 \
    std::fprintf(stderr, "stempeluhr: %s lacks %s\n", kFcgiLibraryFile, #name);  \
    return std::nullopt;                                                         \
  }
  STEMPELUHR_FCGI_FUNCTIONS(STEMPELUHR_FCGI_RESOLVE)
#undef STEMPELUHR_FCGI_RESOLVE
  if (library.FCGX_Init() != 0) {
    std::fprintf(stderr, "stempeluhr: the FastCGI library failed to start\n");
    return std::nullopt;
  }
  return library;
}

}  // namespace

const FcgiLibrary* Fcgi() {
  // Loaded before any worker is forked; never unloaded.
  static const std::optional<FcgiLibrary> library = Load();
  return library ? &*library : nullptr;
}

}  // namespace stempeluhr
