// What the fuzz targets share: a check that ends the run with a message (the
// sanitizers' abort, so libFuzzer keeps the input).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace stempeluhr::fuzz {

inline void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace stempeluhr::fuzz
