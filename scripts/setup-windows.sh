#!/usr/bin/env bash
# Installs what the Windows build and its tests need, when missing: CMake and Ninja, the 32-bit
# MinGW-w64 cross compiler, GoogleTest's sources, and Wine with its 32-bit loader (from the i386
# architecture).
#
# Some kernels cannot start 32-bit programs at all (32-bit emulation switched off, as in some
# virtual machines); Wine's 32-bit loader cannot run there. On such a machine the 64-bit cross
# compiler and 64-bit Wine are installed as well, so that the same sources can be tested as a
# 64-bit build (see scripts/test-windows.sh).
set -euo pipefail

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

updated=""
install_missing() {
  local missing=()
  for pkg in "$@"; do
    installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ -z "$updated" ]; then
    $sudo apt-get update -qq
    updated=1
  fi
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  updated=""
fi

install_missing cmake ninja-build g++-mingw-w64-i686 googletest wine wine32:i386

if ! "$(dirname "$0")/runs-32bit.sh"; then
  install_missing g++-mingw-w64-x86-64-posix wine64
fi
