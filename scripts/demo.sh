#!/usr/bin/env bash
# The main job: installs what is missing, builds, and shows both programs end to end: the
# prerequisite handler as the agent runs it (scripts/run-handler.sh), then the store's shell
# `tessel` on the sample data directory over SQLite (scripts/run-tessel.sh). Nothing is written
# outside the build tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/run-handler.sh"
"$root/scripts/run-tessel.sh"
