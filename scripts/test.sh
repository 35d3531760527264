#!/usr/bin/env bash
# Runs the whole test suite on a fresh Debian machine: installs what is
# missing, builds, and runs every test (unit, integration against a private
# MariaDB, web servers and the browser test). Usage: scripts/test.sh [ctest args]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --timeout 600 "$@"
