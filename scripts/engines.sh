#!/usr/bin/env bash
# Starts and stops the real database engines the test suites run SQL on:
#   scripts/engines.sh start DIR   start every engine with its data under DIR, write DIR/engines.env
#   scripts/engines.sh stop DIR    stop what start started (safe to call twice or after a failure)
#   scripts/engines.sh down DIR NAME   stop the server of DIR/NAME as a crash would, wait until gone
#   scripts/engines.sh up DIR NAME     start that server again, wait until it accepts connections
#
# PostgreSQL 15 (as the postgres user when run as root) and MariaDB 10.11 listen on 127.0.0.1 on
# free ports chosen at start, never the default ones: a package's install script may have started
# the system's own servers, and nothing here uses or disturbs them. SQLite is a file under DIR and
# Firebird 3 an embedded database file that isql-fb opens without a server. Texts travel in the
# 8-bit LATIN1 code page on every engine. Installs nothing: scripts/setup.sh installs the packages
# of scripts/deps.txt. DIR/engines.env holds `export NAME=value` lines:
#   ODBCSYSINI, ODBCINI          this run's driver and data source files
#   KT_PGSQL_DSN, KT_MYSQL_DSN, KT_SQLITE_DSN   data sources (user and password included)
#   KT_FIREBIRD_DATABASE, KT_ISQL_FB, FIREBIRD_LOCK   the Firebird file, isql-fb, its lock directory
#   KT_FAULT_PGSQL_DSN, KT_FAULT_MYSQL_DSN, KT_FAULT_SQLITE_DSN   the fault tests' data sources
#   KT_FAULT_PGSQL_STOP, KT_FAULT_PGSQL_START, KT_FAULT_MYSQL_STOP, KT_FAULT_MYSQL_START
#                                the down and up commands of the fault tests' servers
# The fault tests stop and start servers in the middle of a save, so they get a second PostgreSQL
# (fault-pgsql) and a second MariaDB (fault-mariadb) of their own, never the servers the other
# suites share, and a SQLite file of their own with a short lock time-out. down is an immediate
# shutdown of PostgreSQL (pg_ctl stop -m immediate) and a kill of mariadbd; down and up do nothing
# when the server already is down or up. The fault servers hand each commit to the operating
# system before they answer (no fsync), so that a killed server keeps every row it committed; the
# shared ones may lose their last second of commits, which no test meets.
# Any engine that does not come up makes start fail, print that engine's log and stop the rest.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR, $0 down|up DIR NAME" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action="$1"
mkdir -p "$2"
dir="$(cd "$2" && pwd)"
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"

readonly PG_BIN=/usr/lib/postgresql/15/bin
readonly DB_NAME=ktest
readonly DB_USER=kt
readonly DB_PASSWORD=kt-Engines-1
readonly START_TIMEOUT=60

fail() {
  echo "engines: $*" >&2
  exit 1
}

# Runs a command as the account that owns a server's files: the given system account when this
# script runs as root (neither server runs as root), the caller otherwise.
as_owner() {
  local owner="$1"
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# The first file a package installed whose path ends with the given name.
package_file() {
  local package="$1" name="$2" path
  path="$(dpkg -L "$package" 2>/dev/null | grep -E "/$name\$" | head -n 1 || true)"
  [ -n "$path" ] && [ -f "$path" ] || fail "$name not found: install $package (scripts/setup.sh)"
  echo "$path"
}

require_program() {
  [ -x "$1" ] || fail "$1 not found: install $2 (scripts/setup.sh)"
}

# Gives the directory to a server account (when root) and keeps others out of it.
own_directory() {
  local path="$1" owner="$2"
  mkdir -p "$path"
  if [ "$(id -u)" -eq 0 ]; then chown "$owner:$owner" "$path"; fi
  chmod 700 "$path"
}

show_log() {
  if [ -f "$1" ]; then
    echo "---- $1 (last lines) ----" >&2
    tail -n 40 "$1" >&2
  fi
}

# A server directory named fault-... belongs to the fault tests (see above).
is_fault_server() {
  case "$(basename "$1")" in fault-*) return 0 ;; *) return 1 ;; esac
}

postgresql_running() {
  as_owner postgres "$PG_BIN/pg_ctl" -D "$1/data" status >/dev/null 2>&1
}

# Starts the PostgreSQL server of ROOT on its port (ROOT/port) unless it runs, and waits until it
# accepts connections (after a crash, once it has recovered).
run_postgresql() {
  local root="$1" port commit=off
  port="$(cat "$root/port")"
  if is_fault_server "$root"; then commit=on; fi
  postgresql_running "$root" && return 0
  as_owner postgres "$PG_BIN/pg_ctl" -D "$root/data" -l "$root/server.log" -w \
    -t "$START_TIMEOUT" \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$root -c fsync=off -c synchronous_commit=$commit -c full_page_writes=off" \
    start >>"$root/pg_ctl.log" 2>&1
}

# Stops the PostgreSQL server of ROOT at once, as a crash would (sessions cut, no checkpoint), and
# waits until it is gone.
crash_postgresql() {
  local root="$1"
  postgresql_running "$root" || return 0
  as_owner postgres "$PG_BIN/pg_ctl" -D "$root/data" -m immediate -w -t "$START_TIMEOUT" stop \
    >>"$root/pg_ctl.log" 2>&1
}

# Makes and starts the PostgreSQL server of DIR/NAME with the test database; sets PG_PORT.
start_postgresql() {
  local root="$dir/$1" port
  require_program "$PG_BIN/initdb" postgresql-15
  port="$(free_port)"
  own_directory "$root" postgres
  if ! as_owner postgres "$PG_BIN/initdb" -D "$root/data" -E LATIN1 --locale=C -U postgres \
         --auth-local=trust --auth-host=scram-sha-256 >"$root/initdb.log" 2>&1; then
    show_log "$root/initdb.log"
    fail "PostgreSQL ($1): initdb failed"
  fi
  echo "$port" >"$root/port"
  if ! run_postgresql "$root"; then
    show_log "$root/pg_ctl.log"
    show_log "$root/server.log"
    fail "PostgreSQL ($1) did not start"
  fi
  local psql=(as_owner postgres "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$root" -p "$port"
              -U postgres -d postgres)
  "${psql[@]}" -c "CREATE ROLE $DB_USER LOGIN PASSWORD '$DB_PASSWORD'" >/dev/null ||
    fail "PostgreSQL ($1): cannot create the role $DB_USER"
  "${psql[@]}" -c "CREATE DATABASE $DB_NAME OWNER $DB_USER ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0" >/dev/null ||
    fail "PostgreSQL ($1): cannot create the database $DB_NAME"
  PG_PORT="$port"
}

mariadb_answers() {
  mariadb-admin --no-defaults --socket="$1/mariadb.sock" -u "$(id -un)" ping >/dev/null 2>&1
}

# The server process of ROOT while it lives; nothing otherwise (a stale pid file whose number a
# new process took is not mistaken for the server).
mariadb_pid() {
  local pid=""
  if [ -f "$1/mariadb.pid" ]; then
    pid="$(cat "$1/mariadb.pid")"
  elif [ -f "$1/launcher.pid" ]; then
    pid="$(cat "$1/launcher.pid")"
  fi
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = mariadbd ]; then echo "$pid"; fi
}

# Starts the MariaDB server of ROOT on its port (ROOT/port) unless it answers, and waits until it
# does (after a crash, once it has recovered).
run_mariadb() {
  local root="$1" port user_option=() flush=0
  port="$(cat "$root/port")"
  if [ "$(id -u)" -eq 0 ]; then user_option=(--user=mysql); fi
  if is_fault_server "$root"; then flush=2; fi
  mariadb_answers "$root" && return 0
  # Its own session, so that the server outlives this script and no terminal signal reaches it.
  setsid /usr/sbin/mariadbd --no-defaults "${user_option[@]}" --datadir="$root/data" \
    --socket="$root/mariadb.sock" --port="$port" --bind-address=127.0.0.1 \
    --pid-file="$root/mariadb.pid" --log-error="$root/server.log" --skip-name-resolve \
    --skip-log-bin --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit="$flush" --character-set-server=latin1 \
    --collation-server=latin1_swedish_ci </dev/null >/dev/null 2>&1 &
  echo $! >"$root/launcher.pid"
  local waited=0
  until mariadb_answers "$root"; do
    if ! kill -0 "$(cat "$root/launcher.pid")" 2>/dev/null ||
       [ $waited -ge $((START_TIMEOUT * 10)) ]; then
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Kills the MariaDB server of ROOT, as a crash would, and waits until the process is gone.
crash_mariadb() {
  local root="$1" pid
  pid="$(mariadb_pid "$root")"
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  fi
  rm -f "$root/mariadb.pid" "$root/launcher.pid"
}

# Makes and starts the MariaDB server of DIR/NAME with the test database; sets MARIADB_PORT.
start_mariadb() {
  local root="$dir/$1" port owner="mysql" user_option=()
  require_program /usr/sbin/mariadbd mariadb-server
  require_program /usr/bin/mariadb-install-db mariadb-server
  port="$(free_port)"
  if [ "$(id -u)" -eq 0 ]; then
    user_option=(--user=mysql)
  else
    owner="$(id -un)"
  fi
  own_directory "$root" "$owner"
  if ! mariadb-install-db --no-defaults "${user_option[@]}" --datadir="$root/data" \
         --auth-root-authentication-method=socket --skip-test-db >"$root/install.log" 2>&1; then
    show_log "$root/install.log"
    fail "MariaDB ($1): mariadb-install-db failed"
  fi
  echo "$port" >"$root/port"
  if ! run_mariadb "$root"; then
    show_log "$root/server.log"
    fail "MariaDB ($1) did not start"
  fi
  mariadb --no-defaults --socket="$root/mariadb.sock" -u "$(id -un)" -e "
      CREATE DATABASE $DB_NAME CHARACTER SET latin1 COLLATE latin1_swedish_ci;
      CREATE USER '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$DB_PASSWORD';
      CREATE USER '$DB_USER'@'localhost' IDENTIFIED BY '$DB_PASSWORD';
      GRANT ALL ON $DB_NAME.* TO '$DB_USER'@'127.0.0.1';
      GRANT ALL ON $DB_NAME.* TO '$DB_USER'@'localhost';" ||
    fail "MariaDB ($1): cannot create the database $DB_NAME and the user $DB_USER"
  MARIADB_PORT="$port"
}

start_firebird() {
  local root="$dir/firebird" script
  KT_ISQL_FB="$(command -v isql-fb || true)"
  [ -n "$KT_ISQL_FB" ] || fail "isql-fb not found: install firebird3.0-utils (scripts/setup.sh)"
  package_file firebird3.0-server-core libEngine12.so >/dev/null
  mkdir -p "$root/lock"
  FIREBIRD_LOCK="$root/lock"
  export FIREBIRD_LOCK
  FIREBIRD_DATABASE="$root/ktest.fdb"
  script="$root/create.sql"
  # isql-fb reads its script from a file: from standard input it drops every non-ASCII byte.
  cat >"$script" <<EOF
CREATE DATABASE '$FIREBIRD_DATABASE' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;
SELECT 'charset=' || TRIM(RDB\$CHARACTER_SET_NAME) FROM RDB\$DATABASE;
EOF
  local output
  if ! output="$("$KT_ISQL_FB" -q -ch ISO8859_1 -i "$script" 2>&1)" ||
     ! grep -q "charset=ISO8859_1" <<<"$output"; then
    echo "$output" >&2
    fail "Firebird: cannot create the embedded database $FIREBIRD_DATABASE"
  fi
}

write_odbc_files() {
  local psql_driver maria_driver sqlite_driver
  psql_driver="$(package_file odbc-postgresql psqlodbca.so)"
  maria_driver="$(package_file odbc-mariadb libmaodbc.so)"
  sqlite_driver="$(package_file libsqliteodbc libsqlite3odbc.so)"
  mkdir -p "$dir/odbcsys" "$dir/sqlite" "$dir/fault-sqlite"
  cat >"$dir/odbcsys/odbcinst.ini" <<EOF
[KT SQLite3]
Description=SQLite3 ODBC driver
Driver=$sqlite_driver

[KT PostgreSQL ANSI]
Description=PostgreSQL ODBC driver (ANSI)
Driver=$psql_driver
Debug=0
CommLog=0

[KT MariaDB]
Description=MariaDB Connector/ODBC
Driver=$maria_driver
EOF
  # psqlODBC: texts as the server's LATIN1 bytes; MariaDB: a latin1 connection, and no automatic
  # reconnection (its default, stated here): a connector that reconnects behind the store's back
  # would lose the session's transaction and settings unseen, where a failed statement tells the
  # store to replace the connection. SQLite waits for a lock rather than failing when two test
  # programs write at once, except in the fault tests' file, where a held lock must fail soon.
  cat >"$dir/odbc.ini" <<EOF
[KT_PGSQL]
Driver=KT PostgreSQL ANSI
Servername=127.0.0.1
Port=$PG_PORT
Database=$DB_NAME
Username=$DB_USER
Password=$DB_PASSWORD
ConnSettings=SET client_encoding TO 'LATIN1'
Debug=0
CommLog=0

[KT_MYSQL]
Driver=KT MariaDB
Server=127.0.0.1
Port=$MARIADB_PORT
Database=$DB_NAME
User=$DB_USER
Password=$DB_PASSWORD
Charset=latin1
AUTO_RECONNECT=0

[KT_SQLITE]
Driver=KT SQLite3
Database=$dir/sqlite/ktest.db
Timeout=30000

[KT_FAULT_PGSQL]
Driver=KT PostgreSQL ANSI
Servername=127.0.0.1
Port=$FAULT_PG_PORT
Database=$DB_NAME
Username=$DB_USER
Password=$DB_PASSWORD
ConnSettings=SET client_encoding TO 'LATIN1'
Debug=0
CommLog=0

[KT_FAULT_MYSQL]
Driver=KT MariaDB
Server=127.0.0.1
Port=$FAULT_MARIADB_PORT
Database=$DB_NAME
User=$DB_USER
Password=$DB_PASSWORD
Charset=latin1
AUTO_RECONNECT=0

[KT_FAULT_SQLITE]
Driver=KT SQLite3
Database=$dir/fault-sqlite/faults.db
Timeout=300
EOF
}

# The shell command that runs this script's ACTION on the server DIR/NAME, quoted for the
# environment file.
server_command() {
  local command
  command="$(printf '%q ' "$self" "$1" "$dir" "$2")"
  printf '%q' "${command% }"
}

write_environment() {
  cat >"$dir/engines.env.new" <<EOF
export ODBCSYSINI='$dir/odbcsys'
export ODBCINI='$dir/odbc.ini'
export KT_PGSQL_DSN='KT_PGSQL'
export KT_MYSQL_DSN='KT_MYSQL'
export KT_SQLITE_DSN='KT_SQLITE'
export KT_FIREBIRD_DATABASE='$FIREBIRD_DATABASE'
export KT_ISQL_FB='$KT_ISQL_FB'
export FIREBIRD_LOCK='$FIREBIRD_LOCK'
export KT_FAULT_PGSQL_DSN='KT_FAULT_PGSQL'
export KT_FAULT_MYSQL_DSN='KT_FAULT_MYSQL'
export KT_FAULT_SQLITE_DSN='KT_FAULT_SQLITE'
export KT_FAULT_PGSQL_STOP=$(server_command down fault-pgsql)
export KT_FAULT_PGSQL_START=$(server_command up fault-pgsql)
export KT_FAULT_MYSQL_STOP=$(server_command down fault-mariadb)
export KT_FAULT_MYSQL_START=$(server_command up fault-mariadb)
EOF
  mv "$dir/engines.env.new" "$dir/engines.env"
}

stop_postgresql() {
  local root="$dir/$1"
  [ -f "$root/data/postmaster.pid" ] || return 0
  if ! as_owner postgres "$PG_BIN/pg_ctl" -D "$root/data" -m fast -w -t "$START_TIMEOUT" stop \
         >/dev/null 2>&1; then
    local pid
    pid="$(head -n 1 "$root/data/postmaster.pid" 2>/dev/null || true)"
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    echo "engines: PostgreSQL ($1) did not stop in time; killed" >&2
  fi
}

stop_mariadb() {
  local root="$dir/$1" pid
  pid="$(mariadb_pid "$root")"
  if [ -z "$pid" ]; then
    rm -f "$root/mariadb.pid" "$root/launcher.pid"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ $waited -ge $((START_TIMEOUT * 10)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "engines: MariaDB ($1) did not stop in time; killed" >&2
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  rm -f "$root/mariadb.pid" "$root/launcher.pid"
}

stop_all() {
  stop_mariadb fault-mariadb
  stop_mariadb mariadb
  stop_postgresql fault-pgsql
  stop_postgresql pgsql
  rm -f "$dir/engines.env"
}

case "$action" in
  start)
    # Both servers run as their own accounts, which must reach the data directory.
    chmod 755 "$dir"
    trap 'status=$?; if [ $status -ne 0 ]; then stop_all; fi' EXIT
    rm -f "$dir/engines.env"
    start_postgresql fault-pgsql
    FAULT_PG_PORT="$PG_PORT"
    start_mariadb fault-mariadb
    FAULT_MARIADB_PORT="$MARIADB_PORT"
    start_postgresql pgsql
    start_mariadb mariadb
    start_firebird
    write_odbc_files
    write_environment
    echo "engines: PostgreSQL on 127.0.0.1:$PG_PORT, MariaDB on 127.0.0.1:$MARIADB_PORT," \
         "the fault tests' on $FAULT_PG_PORT and $FAULT_MARIADB_PORT," \
         "SQLite and Firebird files under $dir; environment in $dir/engines.env"
    ;;
  stop)
    stop_all
    ;;
  down | up)
    [ $# -eq 3 ] || usage
    server="$dir/$3"
    # The servers outlive the caller (a test program): they must not keep its files open.
    for fd in /proc/$$/fd/*; do
      fd="${fd##*/}"
      # 255 is the shell's own hold on this script.
      if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
    done
    if [ -f "$server/data/PG_VERSION" ]; then
      if [ "$action" = down ]; then crash_postgresql "$server"; else run_postgresql "$server"; fi
    elif [ -d "$server/data/mysql" ]; then
      if [ "$action" = down ]; then crash_mariadb "$server"; else run_mariadb "$server"; fi
    else
      fail "no server in $server"
    fi
    ;;
  *)
    usage
    ;;
esac
