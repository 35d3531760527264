#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang 16 (AddressSanitizer
# and UndefinedBehaviorSanitizer) in a build folder of their own, and runs
# each for SECONDS (default 60), one after the other.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   build, then run all or the named targets
#   scripts/fuzz.sh --build-only            only build
#   scripts/fuzz.sh --no-build SECONDS ...  only run (the build is already there)
# FUZZ_BUILD_DIR is the build folder (default build-fuzz). The seed corpus in
# tests/fuzz/corpus/TARGET is only read; what a run learns goes to
# FUZZ_BUILD_DIR/corpus/TARGET. A failing input is kept in
# FUZZ_BUILD_DIR/crashes/TARGET/ and becomes a regular unit test case.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

build=1
run=1
case "${1:-}" in
  --build-only) run=0; shift ;;
  --no-build) build=0; shift ;;
esac
seconds=${1:-60}
[[ $# -gt 0 ]] && shift
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [--build-only | --no-build] [SECONDS] [TARGET...]" >&2
  exit 2
fi

if [[ $build == 1 ]]; then
  cmake -S "$source_dir" -B "$build_dir" -DSTEMPELUHR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
  cmake --build "$build_dir" --target fuzzers -j"$(nproc)"
fi
[[ $run == 1 ]] || exit 0

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in tests/fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# Readable stacks when the symbolizer is there (package llvm-16).
if [[ -x /usr/lib/llvm-16/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
fi

failed=0
for target in "${targets[@]}"; do
  binary=$build_dir/tests/fuzz/$target
  seeds=$source_dir/tests/fuzz/corpus/$target
  corpus=$build_dir/corpus/$target
  crashes=$build_dir/crashes/$target
  log=$build_dir/logs/$target.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  # The first folder takes new inputs; the seeds are read only.
  if "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "$seeds" >"$log" 2>&1; then
    outcome="no finding"
  else
    outcome="FAILED (log: $log, input in $crashes/)"
    failed=1
    tail -n 40 "$log" >&2
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${executions:-?} executions in $seconds s, $outcome"
done
exit "$failed"
