#!/usr/bin/env bash
# Measures the whole-process cost of a /sysinfo request, a login and a clock
# event of build/stempeluhr.cgi against minimal C programs (a fixed answer;
# connect + one prepared selection + disconnect). Usage:
#   scripts/benchmark.sh [RUNS]      (default 400 runs of each program)
# Uses its own private MariaDB under build/bench-mariadb.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-400}
root=$PWD
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target stempeluhr_cgi process_cost minimal_cgi minimal_db >/dev/null

db_dir=$root/build/bench-mariadb
scripts/private-mariadb.sh start "$db_dir" >/dev/null
trap 'scripts/private-mariadb.sh stop "$db_dir" >/dev/null' EXIT
password=$(cat "$db_dir/app_password")
config=$db_dir/bench.conf
cat >"$config" <<CONF
home_url = /
db_host = localhost
db_socket = $db_dir/mysqld.sock
db_user = stempeluhr
db_password = $password
db_name = stempeluhr
password_key = bench-key-0
session_key = bench-session-key
CONF

# One active account "bench", made through the program itself.
scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"DELETE FROM zeiten; DELETE FROM jobs; DELETE FROM \`user\` WHERE Name = 'bench';"
body='usertxt=bench&Passwrd=benchpw&Email=bench@example.org&agb=1&form=1'
(cd templates && printf '%s' "$body" | env -i STEMPELUHR_CONFIG="$config" REQUEST_METHOD=POST \
  PATH_INFO=/account CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#body} \
  "$root/build/stempeluhr.cgi" >/dev/null)
user_id=$(scripts/private-mariadb.sh sql "$db_dir" stempeluhr <<<"UPDATE \`user\` SET LastIn = 'G' WHERE Name = 'bench'; SELECT iduser FROM \`user\` WHERE Name = 'bench';" | tail -n 1)

export BENCH_CGI=$root/build/stempeluhr.cgi BENCH_CONFIG=$config BENCH_TEMPLATES=$root/templates
export BENCH_SOCKET=$db_dir/mysqld.sock BENCH_USER=stempeluhr BENCH_PASSWORD=$password
export BENCH_DB=stempeluhr BENCH_NAME=bench BENCH_USER_ID=$user_id BENCH_SESSION_KEY=bench-session-key
echo "$(nproc) cores, $(uname -r), $runs runs each, medians of whole processes (fork to exit):"
BENCH_MINIMAL=$root/build/bench/minimal_cgi build/bench/process_cost sysinfo "$runs"
BENCH_MINIMAL=$root/build/bench/minimal_db build/bench/process_cost login "$runs"
BENCH_MINIMAL=$root/build/bench/minimal_db build/bench/process_cost clock "$runs"
