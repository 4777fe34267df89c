#!/usr/bin/env bash
# The Windows half of the test run: installs the cross compiler and Wine when missing, builds
# the 32-bit Windows programs into build-win32/ (ktprereqhandler.exe lands in build-win32/bin/),
# and runs the Windows suites under Wine, in a Wine prefix of their own inside the build tree.
#
# Where this kernel cannot start 32-bit programs, Wine's 32-bit loader cannot run; the same
# sources are then also built for 64-bit Windows into build-win64/ and the suites run there under
# 64-bit Wine. The 32-bit programs are still built, so the handler's own build is always checked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup-windows.sh

jobs="$(nproc)"
build_windows() { # <build dir> <toolchain file> <emulator>
  cmake -S "$root" -B "$1" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKT_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$3" >/dev/null
  ninja -C "$1" -j "$jobs"
}

build_windows build-win32 toolchain-mingw32.cmake "$root/scripts/wine-run.sh"
if scripts/runs-32bit.sh; then
  suites=build-win32
  export WINEARCH=win32
else
  echo "This kernel does not start 32-bit programs, so 32-bit Wine cannot run here:"
  echo "build-win32/ is built; its suites run as the 64-bit build in build-win64/ under 64-bit Wine."
  build_windows build-win64 toolchain-mingw64.cmake "$root/scripts/wine-run.sh"
  suites=build-win64
  export WINELOADER=/usr/lib/wine/wine64
fi

export WINEPREFIX="$root/$suites/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask on screen.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  "${WINELOADER:-wine}" wineboot --init
fi
status=0
ctest --test-dir "$suites" --output-on-failure --timeout 1800 || status=$?
wineserver -k || true
exit "$status"
