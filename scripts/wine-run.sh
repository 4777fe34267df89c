#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest: wine-run.sh <program.exe> [arguments...].
#
# The program's output goes through a file rather than straight to CTest's pipe: Wine's console
# host of a child that was terminated can outlive the test and would hold that pipe open, so
# CTest would wait for it. The exit status is the program's (its low 8 bits, as Linux keeps them).
set -u
loader="${WINELOADER:-wine}"
output="$(mktemp)"
"$loader" "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit "$status"
