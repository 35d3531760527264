#!/usr/bin/env bash
# The Debian package as an administrator meets it: built by
# scripts/build-deb.sh (lintian without errors), installed with apt-get on
# this machine beside the system MariaDB, which it sets up (setup-db); then
# the services started with the command lines of the installed unit files
# (there is no systemd as process 1 here: spawn-fcgi stands in for the
# socket unit, handing the workers their socket on standard input), under
# what can be had of the units' hardening without systemd (unit_sandbox.sh), nginx
# with the installed snippet, and a visit with curl: register, the
# activation mail of the file transport, clock in and out, "Meine Stunden",
# stempeluhr-admin export. Then the package is removed (the settings stay,
# nothing else of it) and purged (the settings go too).
#
#   package_test.sh SOURCE_DIR BUILD_DIR
#   STEMPELUHR_DEB=FILE package_test.sh ...   with a package built before
#
# Needs root, and a machine without the package: it refuses to run where
# stempeluhr is installed or the system MariaDB has a database stempeluhr.
# Everything it started or made is stopped and removed at the end, also
# after a failure: the package purged, the database and logins dropped, the
# system user removed, MariaDB stopped when it was not running before.
set -uo pipefail

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$build_dir/deb
system_socket=/run/mysqld/mysqld.sock

failures=0
checks=0
pids=()
started_mariadb=0
made_database=0
had_user=0

note() { echo "== $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...: counts, and reports a failure
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the package test installs a package and needs root"
  exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' stempeluhr 2>/dev/null | grep -qv '^not-installed$'; then
  echo "FAIL: the package stempeluhr is on this machine already; the test would remove it"
  exit 1
fi
getent passwd stempeluhr >/dev/null && had_user=1

sql() { mariadb --socket="$system_socket" -N -B "$@"; }

cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  pids=()
  if dpkg-query -W -f='${db:Status-Status}' stempeluhr 2>/dev/null | grep -qv '^not-installed$'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q stempeluhr >/dev/null 2>&1
  fi
  if ((made_database)); then
    sql -e "DROP DATABASE IF EXISTS stempeluhr; DROP USER IF EXISTS 'stempeluhr'@'localhost', 'stempeluhr_admin'@'localhost';" 2>/dev/null
  fi
  if ((!had_user)) && getent passwd stempeluhr >/dev/null; then
    deluser --quiet --system stempeluhr >/dev/null 2>&1
    getent group stempeluhr >/dev/null && delgroup --quiet --system stempeluhr >/dev/null 2>&1
  fi
  if ((started_mariadb)); then
    service mariadb stop >/dev/null 2>&1
  fi
  rm -rf /run/stempeluhr
}
trap cleanup EXIT

# ---- the package (STEMPELUHR_DEB: one built before, to try the rest again)
rm -rf "$work"
mkdir -p "$work"
if [[ -n ${STEMPELUHR_DEB:-} ]]; then
  deb=$(realpath "$STEMPELUHR_DEB")
else
  note "building the package"
  if ! "$source_dir/scripts/build-deb.sh" "$work/out" >"$work/build.log" 2>&1; then
    tail -50 "$work/build.log"
    echo "FAIL: scripts/build-deb.sh (log: $work/build.log)"
    exit 1
  fi
  deb=$(tail -1 "$work/build.log")
  grep -E '^[EW]: ' "$work/build.log" | sed 's/^/lintian: /'
fi
check "the package is named stempeluhr_VERSION_amd64.deb" \
  bash -c '[[ $(basename "$1") =~ ^stempeluhr_[0-9][^_]*_amd64\.deb$ ]]' _ "$deb"

# ---- the system MariaDB, as a server's administrator starts it
if ! mariadb-admin --socket="$system_socket" ping >/dev/null 2>&1; then
  note "starting the system MariaDB"
  service mariadb start >"$work/mariadb.log" 2>&1 || { cat "$work/mariadb.log"; exit 1; }
  started_mariadb=1
fi
if [[ -n $(sql -e "SHOW DATABASES LIKE 'stempeluhr'") ]]; then
  echo "FAIL: the system MariaDB has a database stempeluhr already; the test would drop it"
  exit 1
fi
made_database=1

note "installing $deb"
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: apt-get install"
  exit 1
fi
sed -n '/Setting up stempeluhr/,$p' "$work/install.log"
dpkg -L stempeluhr >"$work/files"

conf=/etc/stempeluhr/stempeluhr.conf
check "the settings are 0640 root:stempeluhr" \
  test "$(stat -c '%a %U:%G' "$conf" 2>/dev/null)" = "640 root:stempeluhr"
check "the operator's settings are 0600 root:root" \
  test "$(stat -c '%a %U:%G' /etc/stempeluhr/stempeluhr-admin.conf 2>/dev/null)" = "600 root:root"
for key in password_key session_key terminal_key db_password; do
  check "$key is a fresh random value" \
    grep -Eq "^$key = [0-9a-f]{48,64}$" "$conf"
done
check "the three programs are where Debian puts them" \
  test -x /usr/lib/stempeluhr/stempeluhr.cgi -a -x /usr/sbin/stempeluhr-mailer -a -x /usr/sbin/stempeluhr-admin
check "the manual pages are installed" \
  test -e /usr/share/man/man8/stempeluhr.cgi.8.gz -a -e /usr/share/man/man8/stempeluhr-mailer.8.gz \
    -a -e /usr/share/man/man8/stempeluhr-admin.8.gz
check "setup-db made the database at the schema version" \
  test "$(sql -e 'SELECT max(version) FROM stempeluhr.schema_version')" -ge 8
grants_table_by_table() {  # the logins' rights name tables, never ALL
  local login grants
  for login in stempeluhr stempeluhr_admin; do
    grants=$(sql -e "SHOW GRANTS FOR '$login'@'localhost'") || return 1
    grep -q 'ON `stempeluhr`.`zeiten`' <<<"$grants" || return 1
    ! grep -q 'ALL PRIVILEGES ON `stempeluhr`' <<<"$grants" || return 1
  done
}
check "setup-db granted both logins their rights table by table" grants_table_by_table
check "setup-db may run again" stempeluhr-admin setup-db
key_before=$(grep '^session_key' "$conf")

# Where systemd does run, the package started its units: the test starts
# the services itself, the same way everywhere, so they are stopped first.
if [[ -d /run/systemd/system ]]; then
  systemctl stop stempeluhr-fastcgi.socket stempeluhr-fastcgi.service stempeluhr-mailer.service
fi

# ---- the settings of this test: the file transport, a port on loopback
port=
for _ in $(seq 100); do
  candidate=$((20000 + RANDOM % 10000))
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || { port=$candidate; break; }
done
base=http://127.0.0.1:$port/zeit/
sed -i -e 's|^mail_transport = .*|mail_transport = file|' -e 's|^#\?poll_seconds = .*|poll_seconds = 1|' \
  -e "s|^public_url = .*|public_url = $base|" -e "s|^home_url = .*|home_url = $base|" "$conf"

# ---- the services, with the command lines of the installed units
unit_value() {  # unit_value FILE KEY: the value of KEY= in FILE (the last one)
  sed -n "s/^$2=//p" "$1" | tail -1
}
unit_dir=$(dirname "$(grep '/stempeluhr-mailer.service$' "$work/files")")
socket_unit=$unit_dir/stempeluhr-fastcgi.socket
fastcgi_unit=$unit_dir/stempeluhr-fastcgi.service
mailer_unit=$unit_dir/stempeluhr-mailer.service
# systemd reads the units as they are, though it does not run them here.
if command -v systemd-analyze >/dev/null; then
  check "systemd-analyze verify accepts the units" \
    systemd-analyze verify --man=no "$socket_unit" "$fastcgi_unit" "$mailer_unit"
fi
listen=$(unit_value "$socket_unit" ListenStream)
mkdir -p "$(dirname "$listen")"
# The services run under their units' hardening as far as it goes here
# (unit_sandbox.sh): spawn-fcgi binds the socket as root, as systemd does
# for the socket unit (so its folder stays writable), and starts the
# service's command confined.
sandbox=$source_dir/tests/deb/unit_sandbox.sh
note "starting the workers: $(unit_value "$fastcgi_unit" ExecStart)"
(
  cd "$(unit_value "$fastcgi_unit" WorkingDirectory)" || exit 1
  # shellcheck disable=SC2046 # the unit's environment and command, split as systemd does
  exec setsid "$sandbox" files "$(dirname "$listen")" -- \
    spawn-fcgi -n -s "$listen" -U "$(unit_value "$socket_unit" SocketUser)" \
    -G "$(unit_value "$socket_unit" SocketGroup)" -M "$(unit_value "$socket_unit" SocketMode)" -- \
    "$sandbox" process "$(unit_value "$fastcgi_unit" User)" "$(unit_value "$fastcgi_unit" Group)" -- \
    /usr/bin/env $(unit_value "$fastcgi_unit" Environment) $(unit_value "$fastcgi_unit" ExecStart)
) </dev/null >"$work/fastcgi.log" 2>&1 &
pids+=($!)
state=/var/lib/$(unit_value "$mailer_unit" StateDirectory)
mailer_user=$(unit_value "$mailer_unit" User)
install -d -o "$mailer_user" -g "$(unit_value "$mailer_unit" Group)" \
  -m "$(unit_value "$mailer_unit" StateDirectoryMode)" "$state"
check "the settings name the unit's mail folder" grep -q "^mail_dir = $state$" "$conf"
for unit in "$fastcgi_unit" "$mailer_unit"; do
  for option in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
    MemoryDenyWriteExecute=yes CapabilityBoundingSet=; do
    check "$(basename "$unit") has $option, which the test's sandbox applies" \
      grep -qx "$option" "$unit"
  done
done
note "starting the mail process: $(unit_value "$mailer_unit" ExecStart)"
# shellcheck disable=SC2046
setsid "$sandbox" files "$state" -- \
  "$sandbox" process "$mailer_user" "$(unit_value "$mailer_unit" Group)" -- \
  /usr/bin/env $(unit_value "$mailer_unit" Environment) $(unit_value "$mailer_unit" ExecStart) \
  </dev/null >"$work/mailer.log" 2>&1 &
pids+=($!)

nginx_dir=$work/nginx
mkdir -p "$nginx_dir/tmp"
cat >"$nginx_dir/nginx.conf" <<NGINX
daemon off;
master_process off;
worker_processes 1;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/error.log warn;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path $nginx_dir/tmp/body;
  proxy_temp_path $nginx_dir/tmp/proxy;
  fastcgi_temp_path $nginx_dir/tmp/fastcgi;
  uwsgi_temp_path $nginx_dir/tmp/uwsgi;
  scgi_temp_path $nginx_dir/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    server_name 127.0.0.1;
    include snippets/stempeluhr.conf;
  }
}
NGINX
# "include snippets/..." is read relative to nginx's own folder, as in a site.
ln -sfn /etc/nginx/snippets "$nginx_dir/snippets"
check "nginx accepts the installed snippet" nginx -t -q -c "$nginx_dir/nginx.conf" -p "$nginx_dir"
setsid nginx -c "$nginx_dir/nginx.conf" -p "$nginx_dir" </dev/null >>"$nginx_dir/error.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -S $listen ]] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

# The exec chains keep the process numbers: the supervisor of the workers
# and the mail process are the first two started.
confined_as() {  # confined_as PID USER: runs as USER, unprivileged and unable to gain
  local status
  status=$(cat "/proc/$1/status") || return 1
  grep -q "^NoNewPrivs:[[:space:]]*1$" <<<"$status" &&
    grep -q "^CapBnd:[[:space:]]*0*$" <<<"$status" &&
    test "$(stat -c %U "/proc/$1")" = "$2" &&
    test "$(readlink "/proc/$1/ns/mnt")" != "$(readlink /proc/self/ns/mnt)"
}
check "the workers run confined as the unit's user" \
  confined_as "${pids[0]}" "$(unit_value "$fastcgi_unit" User)"
check "the mail process runs confined as the unit's user" confined_as "${pids[1]}" "$mailer_user"

# ---- a visit
get() { curl -sS --max-time 20 "$@"; }
user=anna.berg
password=Uhr-2026-geheim
page=$(get "$base")
check "the login page is served" grep -q 'name="usertxt"' <<<"$page"
page=$(get --data-urlencode formular=registrierung --data-urlencode usertxt=$user \
  --data-urlencode Passwrd=$password --data-urlencode Email=anna@example.org \
  --data-urlencode agb=ja "${base}account")
check "the account is created" grep -q 'Account erstellt' <<<"$page"
link=
for _ in $(seq 150); do
  link=$(grep -o "activation link: ${base}approve?ID=[0-9a-f]*" "$work/mailer.log" | head -1 |
    sed 's/^activation link: //')
  [[ -n $link ]] && break
  sleep 0.2
done
check "the mail process logs its start with the settings file" \
  grep -q "^stempeluhr-mailer: started: settings $conf, transport file into $state" "$work/mailer.log"
check "the activation mail is in the unit's mail folder" \
  bash -c 'ls "$1"/job-*.eml >/dev/null 2>&1' _ "$state"
check "the mail process logs the activation link" test -n "$link"
page=$(get "$link")
check "the link activates the account" grep -q "Account aktiviert $user" <<<"$page"

login() {
  get --data-urlencode usertxt=$user --data-urlencode passtxt=$password "${base}welcome"
}
clock_id() { sed -n 's/.*name="ID" value="\([0-9a-f]*\)".*/\1/p' <<<"$1" | head -1; }
page=$(login)
check "the login shows the clock page" grep -q "Hallo $user" <<<"$page"
page=$(get "${base}settings?ID=$(clock_id "$page")")
check "clock in" grep -q 'Kommen gespeichert' <<<"$page"
page=$(login)
page=$(get "${base}settings?ID=$(clock_id "$page")")
check "clock out" grep -q 'Gehen gespeichert' <<<"$page"
# The clock event spent the visit's identifiers: a new visit for the hours.
page=$(login)
visit_id=$(sed -n 's/.*href="hours?ID=\([0-9a-f]*\)".*/\1/p' <<<"$page" | head -1)
month=$(date +%Y-%m)
page=$(get "${base}hours?ID=$visit_id&Monat=$month")
check "Meine Stunden lists today's period" grep -q "$(date +%d.%m.)" <<<"$page"
check "Meine Stunden shows the month's total" grep -q 'Gesamt:' <<<"$page"
export_text=$(stempeluhr-admin export --month "$month" 2>&1)
check "stempeluhr-admin export has the period" grep -q "^$user;" <<<"$export_text"
check "the session key is still the one made at installation" \
  test "$(grep '^session_key' "$conf")" = "$key_before"

# ---- removal: stop what was started, as the units would be stopped
for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
pids=()
note "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q stempeluhr >"$work/remove.log" 2>&1 ||
  fail "apt-get remove"
# Files only: folders such as /lib (a link to /usr/lib) are shared.
left=()
while read -r path; do
  [[ -d $path ]] && continue
  [[ -f $path || -L $path ]] && left+=("$path")
done <"$work/files"
conffiles=(/etc/nginx/snippets/stempeluhr.conf /etc/apache2/conf-available/stempeluhr.conf)
check "after remove only conffiles of the package are left: ${left[*]}" \
  bash -c '[[ $# -eq 0 ]] || { for f; do [[ $f == /etc/nginx/snippets/stempeluhr.conf || $f == /etc/apache2/conf-available/stempeluhr.conf ]] || exit 1; done; }' _ "${left[@]}"
check "after remove the settings stay" test -f "$conf" -a -f /etc/stempeluhr/stempeluhr-admin.conf
check "after remove the database stays" \
  test "$(sql -e "SELECT Name FROM stempeluhr.user")" = "$user"
check "after remove no directory of the package is left" \
  bash -c '! ls -d /usr/lib/stempeluhr /usr/share/stempeluhr /usr/share/doc/stempeluhr 2>/dev/null | grep -q .'

note "purging the package"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q stempeluhr >"$work/purge.log" 2>&1 ||
  fail "apt-get purge"
check "after purge no file of the package is left" \
  bash -c 'while read -r p; do [[ ! -d $p ]] && [[ -f $p || -L $p ]] && { echo "left: $p"; exit 1; }; done <"$1"; exit 0' _ "$work/files"
check "after purge the settings and the state folder are gone" \
  bash -c '! ls -d /etc/stempeluhr /var/lib/stempeluhr 2>/dev/null | grep -q .'
check "after purge the database stays" \
  test "$(sql -e "SELECT Name FROM stempeluhr.user")" = "$user"

if ((failures > 0)); then
  for log in fastcgi.log mailer.log nginx/error.log; do
    echo "== $log"
    tail -20 "$work/$log"
  done
  echo "$failures of $checks checks failed"
  exit 1
fi
echo "all $checks checks passed"
