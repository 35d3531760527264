#!/usr/bin/env bash
# Instructions a kept FastCGI worker spends on one login, counted by
# callgrind (repeatable whatever else the machine does): the worker serves
# 1 login in one run and 1 + N logins in another, through cgi-fcgi on its
# own socket; the difference divided by N leaves out the start, the first
# connection and the first reading of settings and templates. The account
# is stored in the cipher form (the default); what an Argon2id hash
# (password_storage = argon2id) adds to each login is measured apart, as CPU
# time, and printed on the last line.
# Usage: bench/login_instructions.sh [N] [OTHER_CGI...]
#   (default 200 logins; each OTHER_CGI, e.g. a build of the commit before
#    a change, is measured the same way after build/stempeluhr.cgi)
# Uses its own private MariaDB under build/bench-instructions.
set -euo pipefail
cd "$(dirname "$0")/.."
logins=${1:-200}
shift || true
root=$PWD
cmake --build build -j"$(nproc)" --target stempeluhr_cgi stempeluhr_admin password_hash_cost >/dev/null

db_dir=$root/build/bench-instructions
scripts/private-mariadb.sh start "$db_dir" >/dev/null
trap 'scripts/private-mariadb.sh stop "$db_dir" >/dev/null' EXIT
config=$db_dir/bench.conf
. bench/bench_account.sh
bench_account "$db_dir" "$config" "$root"

login_body='usertxt=bench&passtxt=benchpw'
# total PROGRAM COUNT: instructions of a worker that served COUNT logins.
total() {
  local program=$1 count=$2 socket=$db_dir/worker.sock out=$db_dir/callgrind.out pid
  rm -f "$socket" "$out"
  (cd templates && exec env -i STEMPELUHR_CONFIG="$config" \
    valgrind --tool=callgrind --callgrind-out-file="$out" "$program" --listen "$socket" \
    2>/dev/null) &
  pid=$!
  for _ in $(seq 300); do [[ -S $socket ]] && break; sleep 0.1; done
  for _ in $(seq "$count"); do
    answer=$(printf '%s' "$login_body" | env -i REQUEST_METHOD=POST PATH_INFO=/welcome \
      SCRIPT_FILENAME=/welcome CONTENT_TYPE=application/x-www-form-urlencoded \
      CONTENT_LENGTH=${#login_body} REMOTE_ADDR=127.0.0.1 \
      cgi-fcgi -bind -connect "$socket")
    [[ $answer == *"Status: 200 OK"* && $answer == *'action="settings"'* ]] || {
      echo "login failed: $answer" >&2
      exit 1
    }
  done
  kill -TERM "$pid"
  wait "$pid" || true
  awk '/^summary:/ {print $2}' "$out"
}

echo "Instructions per login of a kept worker ($logins logins, callgrind):"
for program in "$root/build/stempeluhr.cgi" "$@"; do
  one=$(total "$program" 1)
  many=$(total "$program" $((logins + 1)))
  echo "  $program: $(((many - one) / logins))"
done
# Counted by callgrind, one Argon2id check would take minutes; its CPU time
# is measured directly.
build/bench/password_hash_cost
