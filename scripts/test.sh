#!/usr/bin/env bash
# Runs the whole test suite on a fresh Debian machine: installs what is
# missing, builds, and runs every test (unit, integration against a private
# MariaDB, web servers and the browser test), then the unit and integration
# tests once more in a build with the address, leak and undefined-behaviour
# sanitizers (build-sanitize/), where a leak or a bad access fails the run.
# Usage: scripts/test.sh [ctest args]   (given to both runs)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure --timeout 600 "$@")

# Unoptimised, with assert() on: it builds in a quarter of the time, the
# tests run about as fast (they mostly wait for processes and the database),
# and the invariants the code asserts are checked as well.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSTEMPELUHR_SANITIZE=ON
cmake --build build-sanitize -j"$(nproc)"
# Reports of the programs the tests start (tests/support/sanitizer_reports.h);
# each fails its test, and one left over after the run fails it as well.
reports=build-sanitize/sanitizer-reports
rm -rf "$reports"
(cd build-sanitize && ctest --output-on-failure --timeout 600 -L '^(unit|integration)$' "$@")
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports of programs started by the tests:" >&2
  for report in "$reports"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  exit 1
fi
