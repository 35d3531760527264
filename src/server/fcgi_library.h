// Debian's FastCGI library (libfcgi), loaded with dlopen when the program
// starts in the persistent mode rather than linked: a CGI start then maps
// no library beyond libc (linking it would also pull in libm for its one
// use of frexp). The table stays valid until the process ends.
#pragma once

#include <fcgiapp.h>

namespace stempeluhr {

// Every libfcgi function the program calls, in one list.
#define STEMPELUHR_FCGI_FUNCTIONS(X) \
  X(FCGX_Init)                       \
  X(FCGX_OpenSocket)                 \
  X(FCGX_InitRequest)                \
  X(FCGX_Accept_r)                   \
  X(FCGX_Finish_r)                   \
  X(FCGX_Free)                       \
  X(FCGX_GetStr)                     \
  X(FCGX_PutStr)

struct FcgiLibrary {
#define STEMPELUHR_FCGI_POINTER(name) decltype(&::name) name = nullptr;
  STEMPELUHR_FCGI_FUNCTIONS(STEMPELUHR_FCGI_POINTER)
#undef STEMPELUHR_FCGI_POINTER
};

inline constexpr char kFcgiLibraryFile[] = "libfcgi.so.0";

// Loads the library and calls FCGX_Init on the first call; nullptr (and the
// reason printed to standard error) when that fails.
const FcgiLibrary* Fcgi();

}  // namespace stempeluhr
