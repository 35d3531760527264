#!/usr/bin/env bash
# Clock events per second side by side, in one run: one standalone private
# server, the three-node Galera cluster written directly (requests spread over
# the nodes, each web server listing its own node first), and the cluster
# behind a private haproxy (deploy/haproxy.cfg with the test ports). Then
# haproxy's failover: a stream of clock events through the proxy while the
# writer node is killed; the error pages and the longest gap are printed.
#
#   bench/cluster_clock_rate.sh [BUILD_DIR] [EVENTS] [PARALLEL] [OLD_BUILD]
#
# OLD_BUILD: a build of an older version (one db_host plus db_port, e.g. the
# commit before the retry unit); the same-user pairs then run with it too.
# PARTS (environment, default "rates pairs failover") picks what runs.
#
# Every request is a CGI start of BUILD_DIR/stempeluhr.cgi with a freshly
# signed identifier (bench/clock_paths), so every request writes a period.
# Everything runs in a temporary folder; servers and proxy are stopped at the
# end. Needs a built tree and root (the cluster runs as the mysql user).
set -euo pipefail
# Ports are picked below the kernel's range for outgoing connections, so
# that no client socket can take one between the check and the bind.
read -r ephemeral_low _ 2>/dev/null </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
((ephemeral_low > 21000)) || ephemeral_low=61000

readonly root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
readonly build
readonly events=${2:-300}
readonly parallel=${3:-4}
readonly old_build=${4:-}
readonly parts=${PARTS:-rates pairs failover}
readonly key=bench-session-key

work=$(mktemp -d /tmp/cluster-bench.XXXXXX)
chmod 755 "$work"
haproxy_pid=
cleanup() {
  [[ -n $haproxy_pid ]] && kill "$haproxy_pid" 2>/dev/null || true
  "$root/scripts/galera-cluster.sh" stop "$work/galera" >/dev/null 2>&1 || true
  "$root/scripts/private-mariadb.sh" stop "$work/single" >/dev/null 2>&1 || true
}
trap cleanup EXIT

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % (ephemeral_low - 20000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# settings FILE HOSTS PASSWORD
settings() {
  cat >"$1" <<EOF
db_host = $2
db_user = stempeluhr
db_password = $3
db_name = stempeluhr
db_connect_timeout = 2
db_timeout = 10
home_url = http://localhost/
password_key = bench-password-key
session_key = $key
EOF
}

# fill SQL_COMMAND...: N users, numbered 1..N, all clocked out.
fill() {
  {
    echo "DELETE FROM zeiten; DELETE FROM jobs; DELETE FROM user;"
    for ((u = 1; u <= events; ++u)); do
      echo "INSERT INTO user (iduser, Name, pwd, LastIn, LastTime, TotalTime, MailAdress, CreateTime)" \
        "VALUES ($u, 'bench$u', 'ABCDEF', 'G', now() - INTERVAL 1 HOUR, 0, 'b@example.org', now());"
    done
  } | "$@" >/dev/null
}

# One request per line of stdin: "CONFIG PATH?QUERY"; prints "status seconds"
# per request (seconds since the epoch when it ended).
request() {
  local config=$1 path=${2%%\?*} query=${2#*\?} status
  status=$(cd "$root/templates" && env -i STEMPELUHR_CONFIG="$config" REQUEST_METHOD=GET \
    GATEWAY_INTERFACE=CGI/1.1 PATH_INFO="$path" QUERY_STRING="$query" REMOTE_ADDR=127.0.0.1 \
    "${cgi:-$build/stempeluhr.cgi}" | head -n 5 | grep -m1 '^Status:' | cut -d' ' -f2 || true)
  echo "${status:-200} $(date +%s.%N)"
}
# The same identifier on two nodes at once, as a double click reaching two
# web servers: one event is stored, the other request is refused.
pair() {
  request "$1" "$3" &
  request "$2" "$3"
  wait
}
export -f request pair
export root build

# run NAME CONFIG...: the clock events spread over the given settings files.
run() {
  local name=$1
  shift
  local configs=("$@") i=0
  "$build/bench/clock_paths" / G 1 "$events" "$key" | while read -r path; do
    echo "${configs[i++ % ${#configs[@]}]} $path"
  done >"$work/$name.jobs"
  local start end
  start=$(date +%s.%N)
  xargs -P "$parallel" -L 1 bash -c 'request "$0" "$1"' <"$work/$name.jobs" >"$work/$name.out"
  end=$(date +%s.%N)
  local errors
  errors=$(awk '$1 != 200' "$work/$name.out" | wc -l)
  awk -v n="$events" -v s="$start" -v e="$end" -v name="$name" -v err="$errors" \
    'BEGIN { printf "| %s | %d | %.1f s | %.1f | %d |\n", name, n, e - s, n / (e - s), err }'
}

echo "starting servers (the cluster takes about a minute) ..." >&2
"$root/scripts/private-mariadb.sh" start "$work/single" >/dev/null
"$root/scripts/galera-cluster.sh" start "$work/galera" >/dev/null
single_sql() { "$root/scripts/private-mariadb.sh" sql "$work/single" stempeluhr; }
node_sql() { "$root/scripts/galera-cluster.sh" sql "$1" "$work/galera"; }
node_port() { cat "$work/galera/node$1/port"; }
galera_password=$(cat "$work/galera/app_password")

settings "$work/single.conf" "127.0.0.1:$(cat "$work/single/port")" "$(cat "$work/single/app_password")"
for n in 1 2 3; do
  hosts=
  for i in 0 1 2; do
    m=$(((n - 1 + i) % 3 + 1))
    hosts+="${hosts:+, }127.0.0.1:$(node_port "$m")"
  done
  settings "$work/node$n.conf" "$hosts" "$galera_password"
done

# haproxy: the shipped configuration with this run's ports, the check script
# from deploy/, no logging to the system's syslog.
proxy_port=$(free_port)
node_sql 1 <<<"CREATE USER IF NOT EXISTS 'haproxy_check'@'localhost'; CREATE USER IF NOT EXISTS 'haproxy_check'@'127.0.0.1';"
sed -e "s|bind 127.0.0.1:3307|bind 127.0.0.1:$proxy_port|" \
  -e "s|/etc/haproxy/galera-synced-check.sh|$root/deploy/galera-synced-check.sh|" \
  -e "s|10.0.0.11:3306|127.0.0.1:$(node_port 1)|" \
  -e "s|10.0.0.12:3306|127.0.0.1:$(node_port 2)|" \
  -e "s|10.0.0.13:3306|127.0.0.1:$(node_port 3)|" \
  -e '/^ *log /d' -e '/option tcplog/d' \
  "$root/deploy/haproxy.cfg" >"$work/haproxy.cfg"
haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
haproxy_pid=$!
settings "$work/proxy.conf" "127.0.0.1:$proxy_port" "$galera_password"
sleep 4 # rise 3 at 1 s: the servers count as up

if [[ $parts == *rates* ]]; then
  echo "| setup | clock events | time | events/s | error pages |"
  echo "|---|---|---|---|---|"
  fill single_sql
  run standalone "$work/single.conf"
  fill node_sql 1
  run "cluster, all three nodes written" "$work/node1.conf" "$work/node2.conf" "$work/node3.conf"
  fill node_sql 1
  run "cluster through haproxy" "$work/proxy.conf"
fi

# Same-user pairs on nodes 1 and 2 at once: error pages are Galera's
# certification conflicts that the retry did not absorb.
# pairs NAME CONFIG1 CONFIG2
pairs() {
  fill node_sql 1
  "$build/bench/clock_paths" / G 1 "$events" "$key" | sed "s|^|$2 $3 |" >"$work/pairs.jobs"
  xargs -P "$parallel" -L 1 bash -c 'pair "$0" "$1" "$2"' <"$work/pairs.jobs" >"$work/pairs.out"
  local errors periods
  errors=$(awk '$1 != 200' "$work/pairs.out" | wc -l)
  periods=$(node_sql 1 <<<"SELECT count(*) FROM zeiten" | tail -n 1)
  echo
  echo "same-user pairs on two nodes at once, $1: $events pairs, $errors error pages," \
    "$periods periods stored (one per pair expected)"
}
if [[ $parts == *pairs* ]]; then
  pairs "this build" "$work/node1.conf" "$work/node2.conf"
  if [[ -n $old_build ]]; then
    for n in 1 2; do
      settings "$work/old$n.conf" 127.0.0.1 "$galera_password"
      echo "db_port = $(node_port "$n")" >>"$work/old$n.conf"
    done
    export cgi=$old_build/stempeluhr.cgi
    pairs "the commit before the retry unit" "$work/old1.conf" "$work/old2.conf"
    unset cgi
  fi
fi
[[ $parts == *failover* ]] || exit 0

# Failover: the writer (node 1) is killed a third into a stream through the
# proxy. Error pages, and the longest pause between two finished requests.
fill node_sql 2
"$build/bench/clock_paths" / G 1 "$events" "$key" | sed "s|^|$work/proxy.conf |" >"$work/failover.jobs"
: >"$work/failover.out"
xargs -P 2 -L 1 bash -c 'request "$0" "$1"' <"$work/failover.jobs" >>"$work/failover.out" &
stream=$!
while (($(wc -l <"$work/failover.out") < events / 3)); do sleep 0.2; done
killed=$(date +%s.%N)
"$root/scripts/galera-cluster.sh" kill-node 1 "$work/galera" >/dev/null
wait "$stream"
errors=$(awk '$1 != 200' "$work/failover.out" | wc -l)
gap=$(sort -k2 -n "$work/failover.out" | awk -v k="$killed" \
  '$1 == 200 && $2 > k && !first { first = $2 - k }
   $1 == 200 { if (last && $2 - last > max) max = $2 - last; last = $2 }
   END { printf "%.2f s; longest pause between two confirmations: %.2f s", first, max }')
written=$(node_sql 2 <<<"SELECT count(*) FROM zeiten" | tail -n 1)
echo
echo "failover through haproxy, writer killed after $((events / 3)) of $events requests:"
echo "  error pages: $errors; first confirmation after the kill: ${gap}; periods written: $written"
grep -iE 'is DOWN|is UP|backup' "$work/haproxy.log" | sed 's/^/  haproxy: /' || true
