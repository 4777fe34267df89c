#!/usr/bin/env bash
# The installed package as a host program uses it: scripts/test-install.sh [build dir]
# Installs the built tree into a prefix inside the build tree, checks that the prefix holds the
# public headers only, builds samples/host against the prefix alone, once through its CMake
# package and once through tessel.pc, and runs both on a copy of samples/data over SQLite (the
# first run makes the database, the second starts on it). Fails when a step fails or the sample
# does not print the device it was asked for.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$build/install-test"
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "test-install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

include="$prefix/include/tessel"
[[ -f "$include/store/persistence/tessel.h" ]] || fail "store/persistence/tessel.h not installed"
private="$(find "$include" -name '*internal.h' -o -name '*ForTesting*' -o -name '*_test*')"
[[ -z "$private" ]] || fail "private headers installed: $private"
for library in tessel kt_agent kt_platform; do
  [[ -f "$(find "$prefix" -name "lib$library.a" -print -quit)" ]] || fail "lib$library.a missing"
done
[[ -x "$prefix/bin/ktprereqhandler" ]] || fail "ktprereqhandler not installed"
if [[ -x "$build/bin/tessel" ]]; then
  [[ -x "$prefix/bin/tessel" ]] || fail "the store's shell tessel is built but not installed"
fi

# Through the CMake package.
cmake -S "$root/samples/host" -B "$work/host-cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/host-cmake.log"
ninja -C "$work/host-cmake" >>"$work/host-cmake.log"

# Through pkg-config.
pcfile="$(find "$prefix" -name tessel.pc -print -quit)"
[[ -n "$pcfile" ]] || fail "tessel.pc not installed"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -O1 -o "$work/hostsample-pc" "$root/samples/host/hostsample.cpp" \
  $(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags --libs tessel)

# The store's root: the sample configuration, and the SQLite data source its connparams.txt names
# (TESSEL_SQLITE) registered in ini files of its own.
driver="$(dpkg -L libsqliteodbc 2>/dev/null | grep '/libsqlite3odbc\.so$' | head -n 1 || true)"
if [[ -z "$driver" ]]; then
  driver="$(find /usr/lib -path '*/odbc/libsqlite3odbc.so' -print -quit 2>/dev/null || true)"
fi
[[ -n "$driver" ]] || fail "the SQLite ODBC driver libsqlite3odbc.so is not installed"
store="$work/root"
mkdir -p "$store/odbc" "$store/run"
cp -r "$root/samples/data" "$store/data"
printf '[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=%s\n' "$driver" \
  >"$store/odbc/odbcinst.ini"
printf '[TESSEL_SQLITE]\nDriver=SQLite3\nDatabase=%s\nTimeout=30000\n' "$store/tessel.db" \
  >"$store/odbc/odbc.ini"
export ODBCSYSINI="$store/odbc" ODBCINI="$store/odbc/odbc.ini"

expected='DEVICE_ID=3
SITE_ID=2
HOST_NAME=lyo-srv-001
OS_FAMILY=LINUX
RAM_MB=32768
ENROLLED_ON=2024-01-01
IS_ACTIVE=TRUE
NOTES=Rack 4, slot 12
site=Lyon'
for program in "$work/host-cmake/hostsample" "$work/hostsample-pc"; do
  status=0
  output="$(cd "$store/run" && "$program" "$store" lyo-srv-001 2>"$work/host.err")" || status=$?
  [[ "$status" -eq 0 ]] || fail "$program exited with $status: $(cat "$work/host.err")"
  [[ "$output" == "$expected" ]] || fail "$program printed:
$output
expected:
$expected"
done
echo "test-install: installed package, sample host built (CMake package, pkg-config) and run"
