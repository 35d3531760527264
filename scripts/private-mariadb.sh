#!/usr/bin/env bash
# A private MariaDB server for tests and local runs, with all its files in one
# directory. It never reads the system's option files and never touches the
# system-wide server, its socket or its data.
#
#   private-mariadb.sh start DIR      start (initialise DIR/data on first use);
#                                     DIR/port holds the TCP port (127.0.0.1),
#                                     DIR/mysqld.sock the socket, and
#                                     DIR/app_password the password of the
#                                     application user 'stempeluhr', and
#                                     DIR/admin_password that of the operator
#                                     user 'stempeluhr_admin'
#   private-mariadb.sh stop DIR       stop it; harmless when it is not running
#   private-mariadb.sh sql DIR [DB]   run SQL from stdin as root on the socket
#
# The server runs in UTC (its system time zone); stempeluhr's programs give
# their sessions the firm's zone at connect.
#
# The port is $MARIADB_PORT when set, else the port of the last run when it
# is still free, else a free one chosen here. Root logs in through the socket
# as the operating-system user root (unix_socket authentication). The
# application user and the operator user (stempeluhr-admin) get exactly the
# rights of sql/grants.sql, table by table, as a server grants them; neither
# may change the schema (stempeluhr-admin upgrade-db runs as root).
set -euo pipefail
# Ports are picked below the kernel's range for outgoing connections, so
# that no client socket can take one between the check and the bind.
read -r ephemeral_low _ 2>/dev/null </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
((ephemeral_low > 21000)) || ephemeral_low=61000

readonly kStartTimeout=60
readonly kStopTimeout=60
readonly kSchema="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/sql/schema.sql"
readonly kGrants="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/sql/grants.sql"
readonly kUpgrades="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/sql/upgrades"

usage() {
  echo "usage: $0 start DIR | stop DIR | sql DIR [DB]" >&2
  exit 2
}

# The client as root on the private socket; extra arguments follow.
client() {
  local dir=$1
  shift
  mariadb --no-defaults --user=root --socket="$dir/mysqld.sock" \
    --default-character-set=utf8mb4 "$@"
}

admin() {
  local dir=$1
  shift
  mariadb-admin --no-defaults --user=root --socket="$dir/mysqld.sock" "$@"
}

# The pid of our server when it is running, else nothing.
running_pid() {
  local dir=$1 pid
  [[ -f $dir/mysqld.pid ]] || return 0
  pid=$(<"$dir/mysqld.pid")
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  # A stale pid file may name a process that has nothing to do with us.
  if [[ -r /proc/$pid/comm ]] && [[ $(</proc/$pid/comm) == mariadbd || $(</proc/$pid/comm) == mysqld ]]; then
    echo "$pid"
  fi
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

choose_port() {
  local dir=$1 port
  if [[ -n ${MARIADB_PORT:-} ]]; then
    echo "$MARIADB_PORT"
    return
  fi
  if [[ -f $dir/port ]]; then
    port=$(<"$dir/port")
    if [[ $port =~ ^[0-9]+$ ]] && ! port_in_use "$port"; then
      echo "$port"
      return
    fi
  fi
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % (ephemeral_low - 20000)))
    if ! port_in_use "$port"; then
      echo "$port"
      return
    fi
  done
  echo "no free port found" >&2
  exit 1
}

random_password() {
  head -c 48 /dev/urandom | base64 -w0 | tr -dc 'A-Za-z0-9' | cut -c1-24
}

# The stored password of a database user, made on first use.
user_password() {
  local file=$1
  if [[ ! -s $file ]]; then
    (umask 077 && random_password >"$file")
  fi
  chmod 600 "$file"
  cat "$file"
}

# What the setup below made: a data directory set up by an older version of
# this script or schema is set up again (every step may run twice).
setup_stamp() {
  cat "$kSchema" "$kGrants" "$kUpgrades"/*.sql "${BASH_SOURCE[0]}" | sha256sum | cut -c1-64
}

# Creates the application database, the schema's missing tables and the two
# users with the rights of sql/grants.sql, for the socket (localhost) and for
# TCP (127.0.0.1). Written so that running it again does no harm.
# The schema of this version: sql/schema.sql for a new database; the upgrade
# steps a database made by an earlier version lacks (as stempeluhr-admin
# upgrade-db runs them, which may not be built yet), since the schema file
# loaded again adds no column, and its triggers need the columns they name.
schema_app() {
  local dir=$1 current step version
  if [[ -z $(client "$dir" -N -e "SELECT 1 FROM information_schema.TABLES
        WHERE TABLE_SCHEMA = 'stempeluhr' AND TABLE_NAME = 'user'") ]]; then
    { echo "USE stempeluhr;"; cat "$kSchema"; } | client "$dir"
    return
  fi
  current=$(client "$dir" -N stempeluhr -e "SELECT IFNULL(MAX(version), 0) FROM schema_version" \
    2>/dev/null || echo 0)
  for step in "$kUpgrades"/[0-9][0-9][0-9][0-9]-*.sql; do
    version=$((10#$(basename "$step" | cut -c1-4)))
    ((version > current)) || continue
    {
      echo "USE stempeluhr;"
      cat "$step"
      echo "INSERT IGNORE INTO schema_version (version, appliedAt) VALUES ($version, now());"
    } | client "$dir"
  done
}

setup_app() {
  local dir=$1 password admin_password
  password=$(user_password "$dir/app_password")
  admin_password=$(user_password "$dir/admin_password")
  # Older versions of this script gave the application user rights on the
  # whole database, which would hide a missing table right; the statement
  # fails harmlessly where there is no such grant.
  for host in localhost 127.0.0.1; do
    echo "REVOKE ALL PRIVILEGES ON stempeluhr.* FROM 'stempeluhr'@'$host';"
  done | client "$dir" --force >/dev/null 2>&1 || true
  echo "CREATE DATABASE IF NOT EXISTS stempeluhr CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;" |
    client "$dir"
  schema_app "$dir"
  {
    echo "USE stempeluhr;"
    for host in localhost 127.0.0.1; do
      echo "CREATE USER IF NOT EXISTS 'stempeluhr'@'$host' IDENTIFIED BY '$password';"
      echo "ALTER USER 'stempeluhr'@'$host' IDENTIFIED BY '$password';"
      echo "CREATE USER IF NOT EXISTS 'stempeluhr_admin'@'$host' IDENTIFIED BY '$admin_password';"
      echo "ALTER USER 'stempeluhr_admin'@'$host' IDENTIFIED BY '$admin_password';"
      sed "s/'@'localhost'/'@'$host'/" "$kGrants"
    done
  } | client "$dir"
  setup_stamp >"$dir/setup-done"
}

setup_is_current() {
  [[ -f $1/setup-done && $(<"$1/setup-done") == "$(setup_stamp)" ]]
}

# Holds DIR/lock until this script ends, so that two starts or stops of the
# same server (two test runs in one build tree) take turns.
lock() {
  exec 9>"$1/lock"
  flock 9
}

start() {
  local dir=$1 port
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  lock "$dir"
  if [[ -n $(running_pid "$dir") ]]; then
    setup_is_current "$dir" || setup_app "$dir"
    return 0
  fi

  # Temporary files in a folder of this server's own: in a shared /tmp the
  # bootstrap's temporary tables of two servers set up at once can collide.
  mkdir -p "$dir/tmp"
  if [[ ! -d $dir/data/mysql ]]; then
    rm -rf "$dir/data" "$dir/setup-done"
    if ! mariadb-install-db --no-defaults --user="$(id -un)" --datadir="$dir/data" \
      --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1; then
      cat "$dir/install.log" >&2
      exit 1
    fi
  fi

  port=$(choose_port "$dir")
  echo "$port" >"$dir/port"
  rm -f "$dir/mysqld.pid"
  # setsid and closed standard streams: the server outlives this script and
  # must not hold the caller's pipes open (CTest waits for them), nor the lock.
  # TZ=UTC: the server's own zone is UTC whatever the machine's, as on many
  # hosts; the programs set their session's zone at connect.
  TZ=UTC setsid mariadbd --no-defaults --user="$(id -un)" \
    --datadir="$dir/data" --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" \
    --tmpdir="$dir/tmp" \
    --bind-address=127.0.0.1 --port="$port" --log-error="$dir/error.log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-name-resolve --innodb-buffer-pool-size=32M --innodb-flush-log-at-trx-commit=2 \
    </dev/null >/dev/null 2>&1 9>&- &

  local waited=0
  until admin "$dir" --connect-timeout=2 ping >/dev/null 2>&1; do
    if ((waited >= kStartTimeout * 5)) || ! kill -0 $! 2>/dev/null; then
      echo "MariaDB in $dir did not start; its error log:" >&2
      cat "$dir/error.log" >&2 || true
      exit 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done

  setup_is_current "$dir" || setup_app "$dir"
}

stop() {
  local dir=$1 pid
  [[ -d $dir ]] || return 0
  lock "$dir"
  pid=$(running_pid "$dir")
  [[ -n $pid ]] || return 0
  # A test that stops its server (SIGSTOP) continues it when it ends; should
  # one die before that, the server must still be able to shut down.
  kill -CONT "$pid" 2>/dev/null || true
  admin "$dir" shutdown >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if ((waited >= kStopTimeout * 5)); then
      echo "MariaDB in $dir did not stop; killing $pid" >&2
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
}

[[ $# -ge 2 ]] || usage
command=$1
dir=$2
case $command in
  start) [[ $# -eq 2 ]] || usage; start "$dir" ;;
  stop) [[ $# -eq 2 ]] || usage; stop "$dir" ;;
  sql)
    [[ $# -le 3 ]] || usage
    client "$dir" ${3:+"$3"}
    ;;
  *) usage ;;
esac
