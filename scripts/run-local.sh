#!/usr/bin/env bash
# Runs stempeluhr on this machine for trying it out: installs what is missing,
# builds, starts a private MariaDB (data in var/mariadb, kept between runs),
# writes var/stempeluhr.conf with fresh random keys on the first start and
# var/stempeluhr-admin.conf (the operator's database login) on each, brings
# the database to this version's schema (stempeluhr-admin upgrade-db), starts
# lighttpd on 127.0.0.1 and the mail process, and stops all of it on Ctrl-C.
# The program runs in the persistent mode (FastCGI workers that lighttpd
# starts); --cgi runs it as a CGI program, one process per request.
# The first start builds the programs (a few minutes); later starts take
# seconds.
#
#   scripts/run-local.sh [--port N] [--prefix /zeit/] [--var DIR] [--build DIR]
#                        [--no-deps] [--no-build] [--cgi]
#
# The port is --port, else $STEMPELUHR_PORT, else 8080. Mails are not sent:
# the mail process writes them as .eml files into var/mail and prints each
# activation link. Tests start this script with a throwaway --var directory.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${STEMPELUHR_PORT:-8080}
prefix=/
var=$root/var
build=$root/build
install_deps=1
run_build=1
mode=persistent

usage() {
  sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [[ $# -gt 0 ]]; do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --prefix) prefix=${2:?--prefix needs a path}; shift 2 ;;
    --var) var=${2:?--var needs a directory}; shift 2 ;;
    --build) build=${2:?--build needs a directory}; shift 2 ;;
    --no-deps) install_deps=0; shift ;;
    --no-build) run_build=0; shift ;;
    --cgi) mode=cgi; shift ;;
    -h | --help) usage ;;
    *) echo "unknown option: $1" >&2; usage ;;
  esac
done

if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "not a port number: $port" >&2
  exit 2
fi
# The prefix goes into the web server's patterns: plain path characters only.
[[ $prefix == /* ]] || prefix=/$prefix
[[ $prefix == */ ]] || prefix=$prefix/
if ! [[ $prefix =~ ^/([A-Za-z0-9._-]+/)*$ ]]; then
  echo "not a usable URL prefix: $prefix" >&2
  exit 2
fi

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

if port_in_use "$port"; then
  echo "Port $port on 127.0.0.1 is already in use; choose another with --port N." >&2
  exit 1
fi

if ((install_deps)); then
  # Only what running needs; scripts/test.sh installs the test tools.
  "$root/scripts/install-deps.sh" run
fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
cgi_binary=$build/stempeluhr.cgi
mailer_binary=$build/mailer/stempeluhr-mailer
admin_binary=$build/admin/stempeluhr-admin
# True when a program is missing or a file it is built from changed since:
# a start with nothing to build does not even ask make (that alone takes
# seconds on a busy machine).
built_stamp=$build/run-local-built
needs_build() {
  local binary
  for binary in "$cgi_binary" "$mailer_binary" "$admin_binary" "$built_stamp"; do
    [[ -e $binary ]] || return 0
  done
  [[ -n $(find "$root/CMakeLists.txt" "$root/src" "$root/mailer" "$root/admin" \
    -newer "$built_stamp" -print -quit) ]]
}

if ((run_build)) && needs_build; then
  build_log=$build/run-local-build.log
  if [[ ! -x $cgi_binary ]]; then
    echo "First start: building stempeluhr. This takes a few minutes; later starts take seconds."
    echo "(Compiler output: $build_log)"
  fi
  # An existing build tree configures itself again when a CMakeLists.txt
  # changed, so the configure step runs only the first time.
  {
    [[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j"$(nproc)" --target programs
  } >"$build_log" 2>&1 &
  build_pid=$!
  # The build's progress on one line while it runs.
  shown=
  while kill -0 "$build_pid" 2>/dev/null; do
    percent=$(sed -n 's/^\[ *\([0-9]*\)%\].*/\1/p' "$build_log" | tail -n1)
    if [[ -n $percent && $percent != "$shown" ]]; then
      printf '\r  building: %3s %%' "$percent"
      shown=$percent
    fi
    sleep 0.2
  done
  if ! wait "$build_pid"; then
    echo
    echo "The build failed; the end of $build_log:" >&2
    tail -n 30 "$build_log" >&2
    exit 1
  fi
  [[ -z $shown ]] || printf '\r  building: done \n'
  touch "$built_stamp"
fi
if [[ ! -x $cgi_binary ]]; then
  echo "$cgi_binary is missing; build it or drop --no-build." >&2
  exit 1
fi

mkdir -p "$var" "$var/mail" "$var/log" "$var/cgi"
var=$(cd "$var" && pwd)
config=$var/stempeluhr.conf
db_dir=$var/mariadb
public_url=http://127.0.0.1:$port$prefix

lighttpd_pid=
mailer_pid=
stopping=0
cleanup() {
  ((stopping)) && return
  stopping=1
  trap '' INT TERM
  echo
  echo "Stopping stempeluhr ..."
  [[ -z $mailer_pid ]] || kill -TERM "$mailer_pid" 2>/dev/null || true
  [[ -z $lighttpd_pid ]] || kill -TERM "$lighttpd_pid" 2>/dev/null || true
  [[ -z $mailer_pid ]] || wait "$mailer_pid" 2>/dev/null || true
  [[ -z $lighttpd_pid ]] || wait "$lighttpd_pid" 2>/dev/null || true
  "$root/scripts/private-mariadb.sh" stop "$db_dir" || true
  echo "Stopped. Data and settings stay in $var."
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$root/scripts/private-mariadb.sh" start "$db_dir"

# Random text of `length` letters and digits.
random_text() {
  local length=$1 text=
  while ((${#text} < length)); do
    text+=$(head -c 256 /dev/urandom | tr -dc 'A-Za-z0-9')
  done
  echo "${text:0:length}"
}

# Sets `key = value` in the settings file, replacing an existing line.
set_key() {
  local key=$1 value=$2 escaped
  escaped=$(printf '%s' "$value" | sed 's/[\\|&]/\\&/g')
  if grep -q "^$key[[:space:]]*=" "$config"; then
    sed -i "s|^$key[[:space:]]*=.*|$key = $escaped|" "$config"
  else
    printf '%s = %s\n' "$key" "$value" >>"$config"
  fi
}

if [[ ! -f $config ]]; then
  (
    umask 077
    cat >"$config" <<EOF
# stempeluhr settings for the local run, written by scripts/run-local.sh on
# the first start. The two keys below must stay as they are while the data in
# $db_dir is used: password_key encrypts the stored passwords,
# session_key signs session identifiers and activation links.
password_key = $(random_text 24)
session_key = $(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
activation_signature_required = true
# New passwords are stored as Argon2id hashes; older rows in the cipher form
# become hashes at their next login.
password_storage = argon2id

# Rewritten on every start (address and database of this run).
home_url = $public_url
public_url = $public_url
db_host = localhost
db_user = stempeluhr
db_password =
db_name = stempeluhr
db_socket = $db_dir/mysqld.sock
db_charset = utf8mb4
# The firm's time zone (an IANA name); without it, this machine's zone.
#time_zone = Europe/Berlin

# Mail: written as files instead of sent.
mail_transport = file
mail_dir = $var/mail
mail_from = stempeluhr@localhost.localdomain
poll_seconds = 2
EOF
  )
fi
# terminal_key keeps the badges and PINs of the clock at the door; settings
# written before it existed get one.
if ! grep -q '^[[:space:]]*terminal_key[[:space:]]*=' "$config"; then
  echo "terminal_key = $(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >>"$config"
fi
# Settings files written before password_storage existed get the hash too;
# one that names a form keeps it.
grep -q "^password_storage[[:space:]]*=" "$config" || set_key password_storage argon2id
# The public holidays of the example (North Rhine-Westphalia), for the
# target hours; settings that name another file keep it.
grep -q "^holidays_file[[:space:]]*=" "$config" || set_key holidays_file "$root/deploy/holidays-nw.conf"
set_key home_url "$public_url"
set_key public_url "$public_url"
set_key db_password "$(<"$db_dir/app_password")"
set_key db_socket "$db_dir/mysqld.sock"
set_key mail_dir "$var/mail"

# The operator's tool reads the settings above and, over them, its own file
# with only what differs for it: the operator database user's name and
# password, which the web program never reads. The tool refuses that file
# when others than its owner may open it. (Earlier versions wrote a whole
# copy of the settings here; it is replaced.)
admin_config=$var/stempeluhr-admin.conf
(
  umask 077
  cat >"$admin_config.new" <<EOF
# The operator's database login for stempeluhr-admin, written by
# scripts/run-local.sh on every start. Every other setting is in
# $config.
db_user = stempeluhr_admin
db_password = $(<"$db_dir/admin_password")
EOF
  chmod 600 "$admin_config.new"
  mv -f "$admin_config.new" "$admin_config"
)

# A database made by an earlier version gets the upgrade steps of this one
# (the programs refuse an older database), as the database's root through
# the socket, as on a server. The rights of the two logins, table by table,
# were given by private-mariadb.sh (sql/grants.sql).
if [[ -x $admin_binary ]]; then
  STEMPELUHR_CONFIG=$config STEMPELUHR_ADMIN_CONFIG=$admin_config \
    "$admin_binary" upgrade-db >"$var/log/upgrade-db.log" 2>&1 || {
    echo "The database upgrade failed; $var/log/upgrade-db.log:" >&2
    cat "$var/log/upgrade-db.log" >&2
    exit 1
  }
fi

# lighttpd runs a CGI program, and starts FastCGI workers, in the directory of
# the program's file, and the program opens its templates in its working
# directory: var/cgi holds links to the program and the templates, so
# template edits show at once (and rebuilds too in the CGI mode; workers of
# the persistent mode run the program they started with until the restart).
ln -sfn "$cgi_binary" "$var/cgi/stempeluhr.cgi"
for template in "$root"/templates/*.html; do
  ln -sfn "$template" "$var/cgi/${template##*/}"
done

# The entry pages and the stylesheet are files at the prefix; every other
# address under the prefix goes to the program, so its relative links work.
pattern_prefix=${prefix//./\\.}
cat >"$var/lighttpd.conf" <<EOF
# Generated by scripts/run-local.sh on every start; edit the script instead.
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$root/www"
server.errorlog = "$var/log/lighttpd-error.log"
server.modules += ("mod_alias", "mod_rewrite", "mod_setenv", "mod_accesslog")
accesslog.filename = "$var/log/lighttpd-access.log"
mimetype.assign = (
  ".html" => "text/html; charset=utf-8",
  ".css" => "text/css; charset=utf-8",
  ".js" => "text/javascript; charset=utf-8",
)
url.rewrite-once = (
  "^${pattern_prefix}?(\\?.*)?\$" => "${prefix}index.html",
  "^${pattern_prefix}(index\\.html|register\\.html|style\\.css|terminal\\.js)(\\?.*)?\$" => "${prefix}\$1",
  "^${pattern_prefix}(.*)\$" => "${prefix}stempeluhr.cgi/\$1",
)
alias.url = (
  "${prefix}stempeluhr.cgi" => "$var/cgi/stempeluhr.cgi",
  "${prefix}" => "$root/www/",
)
setenv.add-environment = ("STEMPELUHR_CONFIG" => "$config")
# The files carry the headers of the program's answers, as deploy/ shows.
\$HTTP["url"] =~ "^${pattern_prefix}(index\\.html|register\\.html|style\\.css|terminal\\.js)\$" {
  setenv.add-response-header = (
    "Content-Security-Policy" => "default-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'",
    "X-Frame-Options" => "DENY",
    "Referrer-Policy" => "no-referrer",
    "X-Content-Type-Options" => "nosniff",
  )
}
EOF
if [[ $mode == cgi ]]; then
  cat >>"$var/lighttpd.conf" <<EOF
server.modules += ("mod_cgi")
\$HTTP["url"] =~ "^${pattern_prefix}stempeluhr\\.cgi" {
  cgi.assign = ("" => "")
}
EOF
else
  cat >>"$var/lighttpd.conf" <<EOF
server.modules += ("mod_fastcgi")
fastcgi.server = ("${prefix}stempeluhr.cgi" => ((
  "socket" => "$var/fastcgi.sock",
  "bin-path" => "$var/cgi/stempeluhr.cgi",
  "bin-environment" => ("STEMPELUHR_CONFIG" => "$config"),
  "max-procs" => 2,
  "check-local" => "disable",
)))
EOF
fi

lighttpd -tt -f "$var/lighttpd.conf" >/dev/null
lighttpd -D -f "$var/lighttpd.conf" </dev/null &
lighttpd_pid=$!

for _ in $(seq 100); do
  if curl -fsS -o /dev/null "$public_url" 2>/dev/null; then
    break
  fi
  if ! kill -0 "$lighttpd_pid" 2>/dev/null; then
    echo "lighttpd did not start; its log:" >&2
    cat "$var/log/lighttpd-error.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done

if [[ -x $mailer_binary ]]; then
  STEMPELUHR_CONFIG=$config "$mailer_binary" 2> >(tee -a "$var/log/mailer.log" >&2) </dev/null &
  mailer_pid=$!
fi

cat <<EOF

  stempeluhr is running ($mode mode). Open in your browser:

      $public_url

  Create an account with "Neues Konto anlegen", then open its activation link.
EOF
if [[ -n $mailer_pid ]]; then
  cat <<EOF
  The mail process prints each mailed link (activation, new password,
  address confirmation) below and writes the mails
  to $var/mail/*.eml.
EOF
else
  cat <<EOF
  The mail process is not built, so no activation mail goes out. Activate an
  account by hand instead (replace NAME):

      $root/scripts/private-mariadb.sh sql $db_dir stempeluhr <<<"UPDATE user SET LastIn='G' WHERE Name='NAME' AND LastIn='Z'"
EOF
fi
cat <<EOF

  The operator's tool (accounts, forgotten clock-outs, the month's export):

      STEMPELUHR_CONFIG=$config \\
      STEMPELUHR_ADMIN_CONFIG=$admin_config \\
      $admin_binary --help

  Settings: $config
  Logs:     $var/log/
  Press Ctrl-C to stop.

stempeluhr: ready at $public_url
EOF

# Runs until lighttpd ends or a signal arrives (the trap then stops the rest).
# Ctrl-C reaches lighttpd too, which then ends normally.
status=0
wait "$lighttpd_pid" || status=$?
lighttpd_pid=
if ((status != 0)); then
  echo "lighttpd ended with status $status; see $var/log/lighttpd-error.log" >&2
fi
exit "$status"
