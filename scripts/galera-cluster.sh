#!/usr/bin/env bash
# A three-node MariaDB Galera cluster on this machine, for the cluster test
# and for trying a cluster out. Every node listens on 127.0.0.1 on free ports
# chosen at start, runs as the mysql user, and keeps all its files in
# DIR/nodeN (default DIR: build/galera in the source tree). It never reads
# the system's option files and never touches the system-wide server.
#
#   galera-cluster.sh start [DIR]         a fresh cluster (old data in DIR is
#                                         removed); returns when all three
#                                         nodes are synced
#   galera-cluster.sh stop [DIR]          stop every node; harmless when none runs
#   galera-cluster.sh status [DIR]        one line per node: port, state, ready
#   galera-cluster.sh kill-node N [DIR]   kill -9 node N (1..3)
#   galera-cluster.sh start-node N [DIR]  start node N again from its recovered
#                                         position (it catches up by IST from
#                                         a donor's cache, not a full copy);
#                                         returns when it is synced
#   galera-cluster.sh sql N [DIR]         run SQL from stdin as root on node N
#
# DIR/nodeN/port holds node N's SQL port; DIR/app_password the password of
# the application user 'stempeluhr' and DIR/admin_password that of the
# operator user 'stempeluhr_admin' (database stempeluhr with the schema of
# sql/schema.sql, both users with the rights of sql/grants.sql). Root logs in
# through each node's socket as the operating-system user root.
set -euo pipefail
# Ports are picked below the kernel's range for outgoing connections, so
# that no client socket can take one between the check and the bind.
read -r ephemeral_low _ 2>/dev/null </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
((ephemeral_low > 21000)) || ephemeral_low=61000

readonly kSource="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly kSchema="$kSource/sql/schema.sql"
readonly kGrants="$kSource/sql/grants.sql"
readonly kProvider=/usr/lib/galera/libgalera_smm.so
readonly kNodes=3
readonly kReadyTimeout=120 # seconds for a node to become synced
readonly kUser=mysql

usage() {
  echo "usage: $0 start|stop|status [DIR] | kill-node N [DIR] | start-node N [DIR] | sql N [DIR]" >&2
  exit 2
}

node_dir() { echo "$DIR/node$1"; }

client() {
  local n=$1
  shift
  mariadb --no-defaults --user=root --socket="$(node_dir "$n")/mysqld.sock" \
    --default-character-set=utf8mb4 --connect-timeout=2 "$@"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Free ports, none of them given out twice in this run.
declare -A taken=()
free_port() {
  local port
  for _ in $(seq 500); do
    port=$((20000 + RANDOM % (ephemeral_low - 20000)))
    if [[ -z ${taken[$port]:-} ]] && ! port_in_use "$port"; then
      taken[$port]=1
      echo "$port"
      return
    fi
  done
  echo "no free port found" >&2
  exit 1
}

# The pid of node N when it runs, else nothing.
node_pid() {
  local file pid
  file="$(node_dir "$1")/mysqld.pid"
  [[ -f $file ]] || return 0
  pid=$(<"$file")
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  if [[ -r /proc/$pid/comm ]] && [[ $(</proc/$pid/comm) == mariadbd ]]; then
    echo "$pid"
  fi
}

# One status variable of node N, or nothing when it does not answer.
status_value() {
  client "$1" -N -B -e "SHOW STATUS LIKE '$2'" 2>/dev/null | cut -f2 || true
}

# Synced (wsrep_local_state 4) and serving (wsrep_ready ON): an open port
# alone says nothing, a joining node accepts connections before it can serve.
node_ready() {
  [[ $(status_value "$1" wsrep_local_state) == 4 && $(status_value "$1" wsrep_ready) == ON ]]
}

wait_ready() {
  local n=$1 pid=$2 waited=0
  until node_ready "$n"; do
    if ((waited >= kReadyTimeout * 5)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "node $n did not become ready; its error log:" >&2
      tail -n 40 "$(node_dir "$n")/error.log" >&2 || true
      exit 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
}

# The option file of node N: its ports, the others' addresses, and short
# failure detection (a dead node is dropped from the cluster within seconds).
write_config() {
  local n=$1 dir members="" i
  dir=$(node_dir "$n")
  for i in $(seq "$kNodes"); do
    members+="${members:+,}127.0.0.1:$(<"$(node_dir "$i")/gcomm_port")"
  done
  cat >"$dir/my.cnf" <<EOF
[mariadbd]
user=$kUser
datadir=$dir/data
socket=$dir/mysqld.sock
pid-file=$dir/mysqld.pid
log-error=$dir/error.log
tmpdir=$dir/tmp
bind-address=127.0.0.1
port=$(<"$dir/port")
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_unicode_ci
innodb-buffer-pool-size=32M
innodb-log-file-size=16M
innodb-flush-log-at-trx-commit=2
binlog-format=ROW
default-storage-engine=InnoDB
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=$kProvider
wsrep-cluster-name=stempeluhr-$(basename "$DIR")
wsrep-cluster-address=gcomm://$members
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$(<"$dir/gcomm_port")
wsrep-sst-method=rsync
wsrep-sst-receive-address=127.0.0.1:$(<"$dir/sst_port")
wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:$(<"$dir/gcomm_port");ist.recv_addr=127.0.0.1:$(<"$dir/ist_port");gcache.size=32M;evs.keepalive_period=PT0.5S;evs.inactive_check_period=PT0.5S;evs.suspect_timeout=PT1.5S;evs.inactive_timeout=PT3S;evs.install_timeout=PT3S
EOF
}

# Starts mariadbd for node N with extra options; prints its pid. setsid and
# closed streams: the server outlives this script and holds no caller's pipe.
launch() {
  local n=$1 dir
  shift
  dir=$(node_dir "$n")
  rm -f "$dir/mysqld.pid"
  setsid mariadbd --defaults-file="$dir/my.cnf" "$@" </dev/null >/dev/null 2>&1 9>&- &
  echo $!
}

create_app() {
  local password admin_password file
  for file in app_password admin_password; do
    (umask 077 && head -c 48 /dev/urandom | base64 -w0 | tr -dc 'A-Za-z0-9' | cut -c1-24 \
      >"$DIR/$file")
  done
  password=$(<"$DIR/app_password")
  admin_password=$(<"$DIR/admin_password")
  {
    echo "CREATE DATABASE stempeluhr CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    echo "USE stempeluhr;"
    cat "$kSchema"
    for host in localhost 127.0.0.1; do
      echo "CREATE USER 'stempeluhr'@'$host' IDENTIFIED BY '$password';"
      echo "CREATE USER 'stempeluhr_admin'@'$host' IDENTIFIED BY '$admin_password';"
      sed "s/'@'localhost'/'@'$host'/" "$kGrants"
    done
  } | client 1
}

start() {
  stop
  rm -rf "${DIR:?}"/node* "$DIR/app_password" "$DIR/admin_password"
  mkdir -p "$DIR"
  local n dir pids=()
  for n in $(seq "$kNodes"); do
    dir=$(node_dir "$n")
    mkdir -p "$dir/data" "$dir/tmp"
    free_port >"$dir/port"
    free_port >"$dir/gcomm_port"
    free_port >"$dir/ist_port"
    free_port >"$dir/sst_port"
  done
  for n in $(seq "$kNodes"); do write_config "$n"; done
  chown -R "$kUser:$kUser" "$DIR"/node*

  # The first node starts a new cluster from a fresh system database and
  # gets the application's schema and user. The others start from a copy of
  # its stopped data: with the same cluster position they join without a
  # state transfer (a full rsync copy would take most of a minute).
  if ! mariadb-install-db --no-defaults --user="$kUser" --datadir="$(node_dir 1)/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$DIR/install.log" 2>&1; then
    cat "$DIR/install.log" >&2
    exit 1
  fi
  pids[1]=$(launch 1 --wsrep-new-cluster)
  wait_ready 1 "${pids[1]}"
  create_app
  stop_node 1
  for n in $(seq 2 "$kNodes"); do
    dir=$(node_dir "$n")
    rm -rf "$dir/data"
    cp -a "$(node_dir 1)/data" "$dir/data"
    rm -f "$dir/data/galera.cache" "$dir/data/gvwstate.dat"
    sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$dir/data/grastate.dat"
  done
  pids[1]=$(launch 1 --wsrep-new-cluster)
  wait_ready 1 "${pids[1]}"
  # The few write sets node 1 made since come by IST from its cache.
  for n in $(seq 2 "$kNodes"); do pids[n]=$(launch "$n"); done
  for n in $(seq 2 "$kNodes"); do wait_ready "$n" "${pids[n]}"; done
}

stop_node() {
  local pid waited=0
  pid=$(node_pid "$1")
  [[ -n $pid ]] || return 0
  kill -CONT "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do
    if ((waited >= 300)); then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

stop() {
  [[ -d $DIR ]] || return 0
  local n
  # The last node to stop keeps the newest state and may start a cluster
  # again; stopping in reverse order makes that node 1.
  for n in $(seq "$kNodes" -1 1); do stop_node "$n"; done
}

status() {
  local n state ready
  for n in $(seq "$kNodes"); do
    if [[ -z $(node_pid "$n") ]]; then
      echo "node $n: down"
      continue
    fi
    state=$(status_value "$n" wsrep_local_state_comment)
    ready=$(status_value "$n" wsrep_ready)
    echo "node $n: port $(<"$(node_dir "$n")/port") state ${state:-?} ready ${ready:-?}"
  done
}

kill_node() {
  local n=$1 pid
  pid=$(node_pid "$n")
  [[ -n $pid ]] || return 0
  kill -KILL "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
}

# After kill -9 the node's saved state says "unknown position"; mariadbd
# --wsrep-recover reads the last committed position from InnoDB, and starting
# from it lets the node ask a donor for the missing write sets only (IST).
start_node() {
  local n=$1 dir position pid
  dir=$(node_dir "$n")
  [[ -z $(node_pid "$n") ]] || return 0
  : >"$dir/recover.log"
  chown "$kUser:$kUser" "$dir/recover.log"
  mariadbd --defaults-file="$dir/my.cnf" --wsrep-recover --log-error="$dir/recover.log" \
    </dev/null >/dev/null 2>&1 || true
  position=$(sed -n 's/.*WSREP: Recovered position: *\([^ ]*\).*/\1/p' "$dir/recover.log" | tail -n 1)
  if [[ -z $position ]]; then
    echo "node $n: no position recovered; see $dir/recover.log" >&2
    exit 1
  fi
  pid=$(launch "$n" --wsrep-start-position="$position")
  wait_ready "$n" "$pid"
}

node_number() {
  [[ $1 =~ ^[1-3]$ ]] || usage
  echo "$1"
}

[[ $# -ge 1 ]] || usage
command=$1
shift
case $command in
  start | stop | status)
    [[ $# -le 1 ]] || usage
    DIR=${1:-$kSource/build/galera}
    ;;
  kill-node | start-node | sql)
    [[ $# -ge 1 && $# -le 2 ]] || usage
    node=$(node_number "$1")
    DIR=${2:-$kSource/build/galera}
    ;;
  *) usage ;;
esac
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
# One command at a time on one cluster.
exec 9>"$DIR/lock"
flock 9

case $command in
  start) start ;;
  stop) stop ;;
  status) status ;;
  kill-node) kill_node "$node" ;;
  start-node) start_node "$node" ;;
  sql) client "$node" stempeluhr ;;
esac
