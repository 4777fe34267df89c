#!/usr/bin/env bash
# The whole test run: installs what is missing, checks that every include follows the layer order
# of docs/architecture.md, builds, runs every suite with CTest, builds again
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs every suite again, runs the first
# build's suites under valgrind's leak checker, and finally builds the Windows programs and runs
# their suites under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
python3 scripts/check-layers.py

jobs="$(nproc)"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKT_SANITIZE=ON -DKT_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/valgrind.sh build
scripts/test-windows.sh
