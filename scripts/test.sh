#!/usr/bin/env bash
# The whole test run: installs what is missing, checks that every include follows the layer order
# of docs/architecture.md, builds, starts the database engines (scripts/engines.sh: PostgreSQL,
# MariaDB, SQLite and embedded Firebird, on loopback with their data in a temporary directory),
# runs every suite with CTest, builds again with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every suite again, runs the first build's suites under valgrind's leak checker, stops
# the engines, and finally builds the Windows programs and runs their suites under Wine. After the
# first build, scripts/test-install.sh installs it into a prefix inside build/ and builds and runs
# the sample host program (samples/host) against that prefix alone, over SQLite. The three
# Linux passes share the engines and their environment (DIR/engines.env); the engines are stopped
# also when a step fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
python3 scripts/check-layers.py

jobs="$(nproc)"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
scripts/test-install.sh build
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKT_SANITIZE=ON -DKT_BUILD_BENCHMARKS=OFF

engines="$(mktemp -d "${TMPDIR:-/tmp}/kt-engines.XXXXXX")"
stop_engines() {
  scripts/engines.sh stop "$engines" || true
  rm -rf "$engines"
}
trap stop_engines EXIT
scripts/engines.sh start "$engines"
# shellcheck source=/dev/null
source "$engines/engines.env"

ctest --test-dir build --output-on-failure -j "$jobs"

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan-drivers.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/valgrind.sh build

stop_engines
trap - EXIT
scripts/test-windows.sh
