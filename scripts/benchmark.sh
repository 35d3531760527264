#!/usr/bin/env bash
# Two measurements of build/stempeluhr.cgi (method and figures in
# docs/performance.md):
#  1. the whole-process cost of a /sysinfo request, a login and a clock event
#     in the CGI mode against minimal C programs (a fixed answer; connect +
#     one prepared selection + disconnect);
#  2. throughput, latency and server CPU per request through one lighttpd,
#     with wrk at concurrency 1, 8 and 32: the CGI mode, the persistent mode,
#     a PHP-FPM version of the login route (bench/php/login.php) and a
#     minimal C FastCGI program (bench/minimal_fcgi.c), 8 workers each; then
#     the persistent worker's memory over 100,000 requests; the logins use
#     the cipher form (the default), and the CPU time that an Argon2id hash
#     (password_storage = argon2id) adds to a login is stated on a line of
#     its own (bench/password_hash_cost.cpp).
# Usage:
#   scripts/benchmark.sh [RUNS] [SECONDS] [ROUNDS]
#       (default 400 runs of each program, 10 seconds per wrk run, and the
#        /sysinfo and login rows run in 3 alternating rounds)
#   BENCH_ONLY=web scripts/benchmark.sh     (only the second part)
#   BENCH_ONLY=login scripts/benchmark.sh   (only the login rows of it)
#   BENCH_BASELINE=PATH scripts/benchmark.sh
#       (another build of stempeluhr.cgi, e.g. of the commit before a change,
#        served as a second persistent mode: its login row takes turns with
#        this build's, so the two are compared in the same run)
# Uses its own private MariaDB under build/bench-mariadb.
set -euo pipefail
# Ports are picked below the kernel's range for outgoing connections, so
# that no client socket can take one between the check and the bind.
read -r ephemeral_low _ 2>/dev/null </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
((ephemeral_low > 21000)) || ephemeral_low=61000
cd "$(dirname "$0")/.."
runs=${1:-400}
seconds=${2:-10}
rounds=${3:-3}
root=$PWD
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target stempeluhr_cgi stempeluhr_admin process_cost minimal_cgi minimal_db \
  minimal_fcgi clock_paths password_hash_cost >/dev/null

db_dir=$root/build/bench-mariadb
scripts/private-mariadb.sh start "$db_dir" >/dev/null
trap 'scripts/private-mariadb.sh stop "$db_dir" >/dev/null' EXIT
password=$(cat "$db_dir/app_password")
config=$db_dir/bench.conf
# One active account "bench", made through the program itself.
. bench/bench_account.sh
bench_account "$db_dir" "$config" "$root"
user_id=$(scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"SELECT iduser FROM \`user\` WHERE Name = 'bench';" | tail -n 1)

export BENCH_CGI=$root/build/stempeluhr.cgi BENCH_CONFIG=$config BENCH_TEMPLATES=$root/templates
export BENCH_SOCKET=$db_dir/mysqld.sock BENCH_USER=stempeluhr BENCH_PASSWORD=$password
export BENCH_DB=stempeluhr BENCH_NAME=bench BENCH_USER_ID=$user_id BENCH_SESSION_KEY=bench-session-key
if [[ -z ${BENCH_ONLY:-} ]]; then
  echo "$(nproc) cores, $(uname -r), $runs runs each, medians of whole processes (fork to exit):"
  BENCH_MINIMAL=$root/build/bench/minimal_cgi build/bench/process_cost sysinfo "$runs"
  BENCH_MINIMAL=$root/build/bench/minimal_db build/bench/process_cost login "$runs"
  BENCH_MINIMAL=$root/build/bench/minimal_db build/bench/process_cost clock "$runs"
fi

# ---- 2. Through lighttpd with wrk ----------------------------------------
web=$root/build/bench-web
rm -rf "$web"
mkdir -p "$web/cgi" "$web/www" "$web/php"
ln -s "$root/build/stempeluhr.cgi" "$web/cgi/stempeluhr.cgi"
for template in "$root"/templates/*.html; do ln -s "$template" "$web/cgi/"; done
cp bench/php/login.php "$web/php/"
pwd_hex=$(scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"SELECT pwd FROM \`user\` WHERE Name = 'bench';" | tail -n 1)

# Clock events need a user per request: each identifier is spent by its
# event. These users are set back to "clocked out" before every run.
clock_users=40000
scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<SQL
DELETE FROM \`user\` WHERE Name LIKE 'clock%';
INSERT INTO \`user\` (Name, pwd, LastIn, LastTime, TotalTime, MailAdress, CreateTime)
  SELECT CONCAT('clock', seq), '$pwd_hex', 'G', now(), 0, 'c@example.org', now() FROM seq_1_to_$clock_users;
SQL
first_clock_user=$(scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"SELECT MIN(iduser) FROM \`user\` WHERE Name LIKE 'clock%';" | tail -n 1)
last_clock_user=$((first_clock_user + clock_users - 1))

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % (ephemeral_low - 20000)))
while port_in_use "$port"; do port=$((20000 + RANDOM % (ephemeral_low - 20000))); done
base=http://127.0.0.1:$port

# PHP-FPM, 8 workers, opcache on, OpenSSL's legacy provider for bf-ecb.
cat >"$web/openssl.cnf" <<'CNF'
openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
[provider_sect]
default = default_sect
legacy = legacy_sect
[default_sect]
activate = 1
[legacy_sect]
activate = 1
CNF
cat >"$web/php-fpm.conf" <<CONF
[global]
pid = $web/php-fpm.pid
error_log = $web/php-fpm.log
daemonize = no
[bench]
user = $(id -un)
group = $(id -gn)
listen = $web/php-fpm.sock
pm = static
pm.max_children = 8
clear_env = yes
env[DB_USER] = stempeluhr
env[DB_PASSWORD] = $password
env[DB_NAME] = stempeluhr
env[DB_SOCKET] = $db_dir/mysqld.sock
env[PASSWORD_KEY] = bench-key-0
env[SESSION_KEY] = bench-session-key
env[STEMPELUHR_TEMPLATES] = $root/templates
php_admin_value[opcache.enable] = 1
php_admin_value[mysqli.allow_persistent] = 1
CONF
php_fpm=$(command -v php-fpm8.2 || command -v php-fpm)
OPENSSL_CONF=$web/openssl.cnf "$php_fpm" -R -F -y "$web/php-fpm.conf" &
fpm_pid=$!

cat >"$web/lighttpd.conf" <<CONF
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$web/www"
server.errorlog = "$web/lighttpd-error.log"
server.max-connections = 1024
server.modules += ("mod_alias", "mod_setenv", "mod_cgi", "mod_fastcgi")
alias.url = ("/cgi/stempeluhr.cgi" => "$web/cgi/stempeluhr.cgi", "/php/" => "$web/php/")
\$HTTP["url"] =~ "^/cgi/" {
  cgi.assign = ("" => "")
  setenv.add-environment = ("STEMPELUHR_CONFIG" => "$config")
}
fastcgi.server = (
  "/fcgi/stempeluhr" => ((
    "socket" => "$web/fcgi.sock", "bin-path" => "$web/cgi/stempeluhr.cgi", "max-procs" => 8,
    "bin-environment" => ("STEMPELUHR_CONFIG" => "$config"), "check-local" => "disable",
  )),
  "/floor/" => ((
    "socket" => "$web/floor.sock", "bin-path" => "$root/build/bench/minimal_fcgi", "max-procs" => 8,
    "bin-environment" => ("BENCH_SOCKET" => "$db_dir/mysqld.sock", "BENCH_USER" => "stempeluhr",
                          "BENCH_PASSWORD" => "$password", "BENCH_DB" => "stempeluhr"),
    "check-local" => "disable",
  )),
  ".php" => (( "socket" => "$web/php-fpm.sock" )),
)
CONF
if [[ -n ${BENCH_BASELINE:-} ]]; then
  mkdir -p "$web/baseline"
  ln -s "$BENCH_BASELINE" "$web/baseline/stempeluhr.cgi"
  for template in "$root"/templates/*.html; do ln -s "$template" "$web/baseline/"; done
  cat >>"$web/lighttpd.conf" <<CONF
fastcgi.server += (
  "/baseline/stempeluhr" => ((
    "socket" => "$web/baseline.sock", "bin-path" => "$web/baseline/stempeluhr.cgi", "max-procs" => 8,
    "bin-environment" => ("STEMPELUHR_CONFIG" => "$config"), "check-local" => "disable",
  )),
)
CONF
fi
lighttpd -D -f "$web/lighttpd.conf" </dev/null &
lighttpd_pid=$!
trap 'kill $lighttpd_pid $fpm_pid 2>/dev/null; wait $lighttpd_pid $fpm_pid 2>/dev/null; scripts/private-mariadb.sh stop "$db_dir" >/dev/null' EXIT
for _ in $(seq 100); do curl -fs -o /dev/null "$base/cgi/stempeluhr.cgi/sysinfo" && [[ -S $web/php-fpm.sock ]] && break; sleep 0.1; done

cat >"$web/login.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "usertxt=bench&passtxt=benchpw"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
# Each wrk thread takes every n-th path of the list, so no identifier is
# used twice.
cat >"$web/clock.lua" <<'LUA'
local threads = {}
local count = 0
function setup(thread) thread:set("tid", count); count = count + 1 end
function init(args)
  paths = {}
  for line in io.lines(args[1]) do paths[#paths + 1] = line end
  step = tonumber(args[2]); i = tid
end
function request()
  local path = paths[(i % #paths) + 1]
  i = i + step
  return wrk.format("GET", path)
end
LUA

# Server-side CPU time (clock ticks) of lighttpd, mariadbd, PHP-FPM and all
# their children, the ones that ended included (cutime, cstime).
ticks_per_second=$(getconf CLK_TCK)
mariadb_pid=$(<"$db_dir/mysqld.pid")
server_ticks() {
  local pids total=0 pid
  pids="$lighttpd_pid $fpm_pid $mariadb_pid $(pgrep -P "$lighttpd_pid" | tr '\n' ' ') $(pgrep -P "$fpm_pid" | tr '\n' ' ')"
  for pid in $pids; do
    [[ -r /proc/$pid/stat ]] || continue
    total=$((total + $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13 + $14 + $15}')))
  done
  echo "$total"
}

# run NAME URL CONCURRENCY [SCRIPT [SCRIPT ARGUMENTS...]]: one table row.
run() {
  local name=$1 url=$2 c=$3 threads=2 out before after requests rps p50 p99 cpu script=()
  shift 3
  ((c >= 2)) || threads=1
  [[ $# -eq 0 ]] || { script=(-s "$1"); shift; }
  before=$(server_ticks)
  out=$(wrk -t"$threads" -c"$c" -d"${seconds}s" --latency "${script[@]}" "$url" -- "$@")
  after=$(server_ticks)
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  rps=$(awk '/^Requests\/sec/ {printf "%.0f", $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  cpu=$(awk -v t=$((after - before)) -v r="$requests" -v hz="$ticks_per_second" 'BEGIN {printf "%.3f", t * 1000 / hz / r}')
  if grep -q "Non-2xx" <<<"$out"; then name="$name ($(awk '/Non-2xx/ {print $4}' <<<"$out") non-2xx)"; fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$c" "$rps" "$p50" "$p99" "$cpu"
}

reset_clock_users() {
  # Session counter 0: the identifiers are signed with it.
  scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"UPDATE \`user\` SET LastIn = 'G', LastTime = '2026-01-01 08:00:00', SessionCounter = 0 WHERE Name LIKE 'clock%'; DELETE FROM zeiten;"
}

# clock NAME PREFIX CONCURRENCY: clock-in events, every one a new period.
clock() {
  local threads=2
  ((${3} >= 2)) || threads=1
  reset_clock_users
  build/bench/clock_paths "$2" G "$first_clock_user" "$last_clock_user" bench-session-key 0 \
    >"$web/paths"
  run "$1" "$base/" "$3" "$web/clock.lua" "$web/paths" "$threads"
  local written
  written=$(scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"SELECT COUNT(*) FROM zeiten;" | tail -n 1)
  echo "|   (periods written: $written) | | | | | |"
}

echo "Through lighttpd $(lighttpd -v | sed -n 's/^lighttpd\/\([^ ]*\).*/\1/p'), wrk ${seconds}s per row, 8 workers per mode, $(nproc) cores," \
  "/sysinfo and login rows the median of $rounds alternating rounds:"
echo
echo "| request, mode | concurrency | requests/s | p50 | p99 | server CPU ms/request |"
echo "|---|---|---|---|---|---|"
# side_by_side CONCURRENCY "NAME|URL[|SCRIPT]"...: the modes take turns for
# $rounds rounds, so a disturbance of the machine falls on all of them alike;
# each mode's row is its round with the median requests/s.
side_by_side() {
  local c=$1 round mode name url script rows=()
  shift
  for ((round = 0; round < rounds; round++)); do
    for mode in "$@"; do
      IFS='|' read -r name url script <<<"$mode"
      rows+=("$(run "$name" "$url" "$c" ${script:+"$script"})")
    done
  done
  for mode in "$@"; do
    name=${mode%%|*}
    printf '%s\n' "${rows[@]}" | grep -F "| $name " | sort -t'|' -k4,4n | sed -n "$(((rounds + 1) / 2))p"
  done
}
if [[ ${BENCH_ONLY:-} != login ]]; then
  for c in 1 8 32; do
    side_by_side "$c" "/sysinfo, CGI|$base/cgi/stempeluhr.cgi/sysinfo" \
      "/sysinfo, persistent|$base/fcgi/stempeluhr/sysinfo" "/sysinfo, C FastCGI floor|$base/floor/sysinfo"
  done
fi
baseline_row=()
if [[ -n ${BENCH_BASELINE:-} ]]; then
  baseline_row=("login, baseline build, persistent|$base/baseline/stempeluhr/welcome|$web/login.lua")
fi
for c in 1 8 32; do
  side_by_side "$c" "login, CGI|$base/cgi/stempeluhr.cgi/welcome|$web/login.lua" \
    "login, persistent|$base/fcgi/stempeluhr/welcome|$web/login.lua" "${baseline_row[@]}" \
    "login, PHP-FPM|$base/php/login.php|$web/login.lua" \
    "login, C FastCGI floor|$base/floor/welcome|$web/login.lua"
done
# The rows above log in an account in the cipher form (the default). With
# password_storage = argon2id each login also checks an Argon2id hash:
echo
build/bench/password_hash_cost
[[ ${BENCH_ONLY:-} != login ]] || exit 0
for c in 1 8 32; do
  clock "clock event, CGI" /cgi/stempeluhr.cgi/ "$c"
  clock "clock event, persistent" /fcgi/stempeluhr/ "$c"
done

# Memory of one persistent worker over 100,000 logins.
echo
echo "Resident memory of the persistent workers (kB, each) over logins:"
total=0
rss() { for pid in $(pgrep -P "$lighttpd_pid" -f "$web/cgi/stempeluhr.cgi"); do awk '/VmRSS/ {printf "%s ", $2}' "/proc/$pid/status"; done; }
echo "after $total: $(rss)"
while ((total < 100000)); do
  n=$(wrk -t2 -c8 -d5s -s "$web/login.lua" "$base/fcgi/stempeluhr/welcome" | awk '/requests in/ {print $1}')
  total=$((total + n))
  echo "after $total: $(rss)"
done
