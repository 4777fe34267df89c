#!/usr/bin/env bash
# The main job: builds ktprereqhandler and runs it end to end on a sample configuration that it
# prepares under build/demo (a registry file and an agent install directory), then shows the
# exit code and the log each run wrote. Nothing is written outside the build tree.
#
# Run 1 is the handler as the agent starts it; on Linux there is no MsiExec.exe, so the run
# reports "file not found" (2). Runs 2 and 3 put a stand-in MsiExec.exe first on PATH that
# answers 0 (removed) and 5 (access denied). A Linux exit status holds 8 bits, so a stand-in
# cannot answer 1641 or 3010 here; the tests cover their mapping.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/KTAgent" "$demo/stand-in"
cat > "$demo/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Lumaris\\KTAgent]
"KTAgentInstallDir"="$demo/KTAgent/"
"KTAgentLogLevel"=dword:00000004
"KTEventEnabled"=dword:00000001
REG
stand_in() {
  printf '#!/bin/sh\necho "stand-in MsiExec.exe called with: $*"\nexit %s\n' "$1" > "$demo/stand-in/MsiExec.exe"
  chmod +x "$demo/stand-in/MsiExec.exe"
}

export KT_REGISTRY_FILE="$demo/registry.reg"
log="$demo/KTAgent/logs/ktprereqhandler.log"

show_run() {
  local title="$1"; shift
  rm -rf "$demo/KTAgent/logs"
  echo "== $title"
  set +e
  "$@"
  local status=$?
  set -e
  echo "exit code: $status"
  echo "-- $log"
  tr -d '\r' < "$log"
  echo
}

show_run "Run 1: as the agent starts it (no MsiExec.exe on this machine)" build/bin/ktprereqhandler
stand_in 0
show_run "Run 2: with a stand-in MsiExec.exe that answers 0" \
  env PATH="$demo/stand-in:$PATH" build/bin/ktprereqhandler
stand_in 5
show_run "Run 3: with a stand-in MsiExec.exe that answers 5" \
  env PATH="$demo/stand-in:$PATH" build/bin/ktprereqhandler
