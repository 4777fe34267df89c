#!/usr/bin/env bash
# The store's part of the main job: starts `tessel` on a copy of the sample data directory over
# the embedded SQLite default and shows, command by command, what a newcomer would try first:
# the start-up that makes the database and saves its default data, selections with criteria, an
# insert, a save, and a second session whose reload shows that the row came back from the
# database. Expects build/ to be built (scripts/demo.sh runs scripts/run-handler.sh first, which
# builds it). The SQLite driver and the data source of connparams.txt (TESSEL_SQLITE) are
# registered through ODBCSYSINI/ODBCINI in ini files of the demo's own; nothing is written outside
# build/demo-tessel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

demo="$root/build/demo-tessel"
store="$demo/root"
rm -rf "$demo"
mkdir -p "$demo/odbc" "$store"
cp -r samples/data "$store/data"

driver="$(dpkg -L libsqliteodbc 2>/dev/null | grep '/libsqlite3odbc\.so$' | head -n 1 || true)"
if [[ -z "$driver" ]]; then
  driver="$(find /usr/lib -path '*/odbc/libsqlite3odbc.so' -print -quit 2>/dev/null || true)"
fi
[[ -n "$driver" ]] || { echo "run-tessel: the SQLite ODBC driver is not installed" >&2; exit 1; }
printf '[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=%s\n' "$driver" >"$demo/odbc/odbcinst.ini"
printf '[TESSEL_SQLITE]\nDriver=SQLite3\nDatabase=%s\nTimeout=30000\n' "$store/tessel.db" \
  >"$demo/odbc/odbc.ini"
export ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/odbc.ini"

tessel="$root/build/bin/tessel"

# One run of tessel with its commands (-c, run in order in one session): the command line is
# shown, then what tessel printed (rows on standard output, messages and summaries on standard
# error, in the order written) and its exit status. Each run starts the store and shuts it down.
run() {
  local shown="tessel" command
  local arguments=()
  for command in "$@"; do
    shown+=" -c \"$command\""
    arguments+=(-c "$command")
  done
  echo "\$ $shown $store"
  local status=0
  "$tessel" --bail "${arguments[@]}" "$store" 2>&1 || status=$?
  echo "exit status: $status"
  echo
  [[ "$status" -eq 0 ]] || exit "$status"
}

echo "== tessel: the store's shell on samples/data over SQLite (root $store)"
echo
echo "-- The first start creates the database and its tables, saves the default data and loads"
echo "-- the tables that loadtablelist.txt names."
run "tables"
echo "-- Selections with criteria (the store's own criteria language), sorted by a column."
run "select Sites"
run "select Devices order HOST_NAME where RAM_MB >= 16384 and OS_FAMILY = 'LINUX'"
echo "-- An insert (the key comes from the table's generator, unnamed columns take their defaults)"
echo "-- and a save, in one session."
run "insert Sites NAME=Oslo COUNTRY=NO" "save Sites"
echo "-- A new session: the reload reads Sites back from the database, with the saved row."
run "reload Sites" "select Sites where COUNTRY = 'NO'"
echo "-- A stored query: a join with a count and a group-by, kept as rows of the definition tables."
run "query 1"

echo "-- the store's log: $store/logs/tessel.log ($(wc -l < "$store/logs/tessel.log") lines)"
