#!/usr/bin/env bash
# Runs every test program of a build under valgrind's leak checker: scripts/valgrind.sh [build dir]
# A program fails when a test fails, valgrind finds a memory error, or memory is definitely or
# indirectly lost. Known leaks inside third-party ODBC drivers are suppressed (odbc-drivers.supp).
# The engine tests need the environment of the running engines (source DIR/engines.env of
# scripts/engines.sh); scripts/test.sh provides it.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
export KT_BIN_DIR="$build/bin" KT_SOURCE_DIR="$root"
# Test programs that run a host program of their own put this before its command line, so the
# child is checked the same way (its status 99 fails the test that started it).
export KT_TEST_CHILD_WRAPPER="valgrind --quiet --leak-check=full \
--errors-for-leak-kinds=definite,indirect --suppressions=$root/scripts/odbc-drivers.supp \
--error-exitcode=99"

failed=0
for program in "$build"/tests/*_test; do
  [ -x "$program" ] || continue
  output=$(cd "$build" && valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect \
           --suppressions="$root/scripts/odbc-drivers.supp" --error-exitcode=99 "$program" 2>&1)
  status=$?
  if [ $status -ne 0 ]; then
    echo "valgrind: $(basename "$program") failed (status $status)"
    echo "$output" | grep -E '==[0-9]+==|FAILED' | head -60
    failed=1
  else
    echo "valgrind: $(basename "$program") clean"
  fi
done
exit $failed
