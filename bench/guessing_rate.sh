#!/usr/bin/env bash
# How fast one client can guess a password through the persistent mode: wrk
# with one connection posts wrong passwords for the account "bench" to
# lighttpd, which hands them to two FastCGI workers, for SECONDS seconds;
# then the right password is tried once. Prints, per build, the answers per
# second, how many guesses were really checked ("Falsches PWD") and how many
# were refused with the pause, and what the right password got.
# Usage:
#   bench/guessing_rate.sh [SECONDS] [OTHER_CGI...]
#       (default 30 seconds; OTHER_CGI: further builds of stempeluhr.cgi,
#        e.g. of the commit before a change, measured the same way)
# Uses its own private MariaDB under build/bench-guessing (made afresh).
set -euo pipefail
# Ports are picked below the kernel's range for outgoing connections, so
# that no client socket can take one between the check and the bind.
read -r ephemeral_low _ 2>/dev/null </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
((ephemeral_low > 21000)) || ephemeral_low=61000
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
root=$PWD
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target stempeluhr_cgi stempeluhr_admin >/dev/null

work=$root/build/bench-guessing
db_dir=$work/mariadb
if [[ -d $db_dir ]]; then scripts/private-mariadb.sh stop "$db_dir" >/dev/null 2>&1 || true; fi
rm -rf "$work"
mkdir -p "$work"
scripts/private-mariadb.sh start "$db_dir" >/dev/null
lighttpd_pid=
stop_all() {
  [[ -z $lighttpd_pid ]] || { kill "$lighttpd_pid" 2>/dev/null; wait "$lighttpd_pid" 2>/dev/null || true; }
  scripts/private-mariadb.sh stop "$db_dir" >/dev/null
}
trap stop_all EXIT
config=$work/bench.conf
. bench/bench_account.sh
bench_account "$db_dir" "$config" "$root"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % (ephemeral_low - 20000)))
while port_in_use "$port"; do port=$((20000 + RANDOM % (ephemeral_low - 20000))); done
url=http://127.0.0.1:$port/fcgi/stempeluhr/welcome

# Counts the answers by what they say (each wrk thread in a Lua state of its
# own; done() sums them).
cat >"$work/guess.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "usertxt=bench&passtxt=wrong-guess"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
local threads = {}
function setup(thread) threads[#threads + 1] = thread end
checked, paused = 0, 0
function response(status, headers, body)
  if body:find("Falsches PWD", 1, true) then checked = checked + 1 end
  if body:find("Zu viele Fehlversuche", 1, true) then paused = paused + 1 end
end
function done(summary, latency, requests)
  local c, p = 0, 0
  for _, thread in ipairs(threads) do c = c + thread:get("checked"); p = p + thread:get("paused") end
  io.write(string.format("checked %d paused %d\n", c, p))
end
LUA

# measure NAME CGI: one row of the table.
measure() {
  local name=$1 cgi=$2 out answers rps checked paused right
  rm -rf "$work/cgi"
  mkdir -p "$work/cgi"
  ln -s "$cgi" "$work/cgi/stempeluhr.cgi"
  for template in "$root"/templates/*.html; do ln -s "$template" "$work/cgi/"; done
  cat >"$work/lighttpd.conf" <<CONF
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$work"
server.errorlog = "$work/lighttpd-error.log"
server.modules += ("mod_fastcgi")
fastcgi.server = (
  "/fcgi/stempeluhr" => ((
    "socket" => "$work/fcgi.sock", "bin-path" => "$work/cgi/stempeluhr.cgi", "max-procs" => 2,
    "bin-environment" => ("STEMPELUHR_CONFIG" => "$config"), "check-local" => "disable",
  )),
)
CONF
  scripts/private-mariadb.sh sql "$db_dir" stempeluhr \
    <<<"DELETE FROM throttle_attempts;" >/dev/null
  lighttpd -D -f "$work/lighttpd.conf" </dev/null &
  lighttpd_pid=$!
  for _ in $(seq 100); do curl -fs -o /dev/null "${url%/welcome}/sysinfo" && break; sleep 0.1; done
  out=$(wrk -t1 -c1 -d"${seconds}s" -s "$work/guess.lua" "$url")
  answers=$(awk '/requests in/ {print $1}' <<<"$out")
  rps=$(awk '/^Requests\/sec/ {printf "%.0f", $2}' <<<"$out")
  checked=$(awk '/^checked/ {print $2}' <<<"$out")
  paused=$(awk '/^checked/ {print $4}' <<<"$out")
  right=$(curl -fs --data 'usertxt=bench&passtxt=benchpw' "$url")
  if [[ $right == *"Hallo bench"* ]]; then
    right="accepted"
  else
    right=$(grep -o 'Zu viele Fehlversuche[^<]*' <<<"$right" || echo "refused")
  fi
  kill "$lighttpd_pid"
  wait "$lighttpd_pid" 2>/dev/null || true
  lighttpd_pid=
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$answers" "$rps" "$checked" "$paused" "$right"
}

echo "One client, one connection, ${seconds} s of wrong passwords through lighttpd and two FastCGI workers ($(nproc) cores):"
echo
echo "| build | answers | answers/s | guesses checked | refused with the pause | then the right password |"
echo "|---|---|---|---|---|---|"
measure "this build" "$root/build/stempeluhr.cgi"
for other in "$@"; do measure "$other" "$other"; done
