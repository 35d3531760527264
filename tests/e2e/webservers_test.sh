#!/usr/bin/env bash
# Starts the web server examples of deploy/ on a loopback port each, with
# their paths pointed into the build tree, and checks that each serves the
# entry pages as files and hands every other address under /zeit/ to the
# program, whose own answers come back, and that the files carry the headers
# of every page while the program's answers keep their own: lighttpd, Apache and nginx in the
# persistent mode (lighttpd spawning the workers itself; for Apache and nginx
# spawn-fcgi stands in for the systemd socket unit, handing the workers their
# socket on standard input as systemd does), and lighttpd and Apache in the
# CGI mode.
#
#   webservers_test.sh SOURCE_DIR BUILD_DIR [lighttpd|nginx|apache|lighttpd-cgi|apache-cgi ...]
#
# No database is needed: the answers checked are decided before any.
set -uo pipefail
# Ports are picked below the kernel's range for outgoing connections, so
# that no client socket can take one between the check and the bind.
read -r ephemeral_low _ 2>/dev/null </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
((ephemeral_low > 21000)) || ephemeral_low=61000

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
shift 2
servers=("$@")
[[ ${#servers[@]} -gt 0 ]] || servers=(lighttpd nginx apache lighttpd-cgi apache-cgi)

work=$build_dir/webservers
failures=0
checks=0
server_pid=
helper_pid=

fail() {
  echo "FAIL [$server] $*"
  failures=$((failures + 1))
}

stop_server() {
  for pid in $server_pid $helper_pid; do
    # Each runs in a process group of its own, with its children.
    kill -TERM -- "-$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  server_pid=
  helper_pid=
}
trap stop_server EXIT

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % (ephemeral_low - 20000)))
    port_in_use "$port" || { echo "$port"; return; }
  done
  return 1
}

wait_for_port() {
  for _ in $(seq 100); do
    port_in_use "$1" && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# check METHOD PATH STATUS TEXT: the answer has this status and contains TEXT.
check() {
  local method=$1 path=$2 status=$3 text=$4 got body
  checks=$((checks + 1))
  body=$work/body
  if [[ $method == POST ]]; then
    got=$(curl -s -o "$body" -w '%{http_code}' --max-time 10 -d '' "$base$path")
  else
    got=$(curl -s -o "$body" -w '%{http_code}' --max-time 10 "$base$path")
  fi
  if [[ $got != "$status" ]]; then
    fail "$method $path: status $got, expected $status"
  elif ! grep -qF -- "$text" "$body"; then
    fail "$method $path: answer lacks \"$text\":"
    head -c 600 "$body"
    echo
  fi
}

# check_redirect PATH TARGET: a redirect whose Location ends in TARGET.
check_redirect() {
  local location
  checks=$((checks + 1))
  location=$(curl -s -o /dev/null -w '%{redirect_url}' --max-time 10 "$base$1")
  [[ $location == *"$2" ]] || fail "GET $1: redirect to \"$location\", expected $2"
}

# check_headers PATH POLICY_PART: the answer carries each header that every
# page should carry exactly once (a web server adding its own to the
# program's answers would send two policies, and a browser obeys both), and
# its policy contains POLICY_PART.
check_headers() {
  local path=$1 part=$2 headers name count
  checks=$((checks + 1))
  headers=$(curl -s -D - -o /dev/null --max-time 10 "$base$path" | tr -d '\r')
  for name in Content-Security-Policy 'X-Frame-Options: DENY' 'Referrer-Policy: no-referrer' \
    'X-Content-Type-Options: nosniff'; do
    count=$(grep -ciF -- "$name" <<<"$headers")
    [[ $count == 1 ]] || fail "GET $path: \"$name\" $count times"
  done
  grep -iF 'Content-Security-Policy:' <<<"$headers" | grep -qF -- "$part" ||
    fail "GET $path: the policy lacks \"$part\": $(grep -iF 'Content-Security-Policy:' <<<"$headers")"
}

common_checks() {
  local software=$1
  check_redirect /zeit /zeit/
  check GET /zeit/ 200 'action="welcome"'
  check GET /zeit/register.html 200 'action="account"'
  check GET /zeit/style.css 200 '--accent'
  check GET /zeit/terminal.js 200 'keepFocus'
  check GET /zeit/sysinfo 200 "SERVER_SOFTWARE: $software"
  check GET /zeit/sysinfo 200 'href="style.css"'
  check GET /zeit/nothing 404 '404 - Page not found'
  check GET /zeit/Kommen.html 404 '404 - Page not found'
  check POST /zeit/settings 405 'HTTP method not allowed for the requested resource.'
  check GET /zeit/settings 200 'Session ungültig 46080'
  local files="default-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'"
  check_headers /zeit/ "$files"
  check_headers /zeit/register.html "$files"
  check_headers /zeit/style.css "$files"
  check_headers /zeit/sysinfo "style-src 'self' 'sha256-"
  check_headers /zeit/nothing "style-src 'self' 'sha256-"
}

# The answers came from long-lived workers, not from a process per request.
check_persistent() {
  checks=$((checks + 1))
  pgrep -f -- "^$work/cgi/stempeluhr.cgi" >/dev/null || fail "no persistent worker is running"
}

# The installation as docs/deploy.md lays it out, under $work instead of /.
rm -rf "$work"
mkdir -p "$work/cgi" "$work/www" "$work/etc"
cp "$build_dir/stempeluhr.cgi" "$work/cgi/"
cp "$source_dir"/templates/*.html "$work/cgi/"
cp "$source_dir"/www/{index.html,register.html,style.css,terminal.js} "$work/www/"
cat >"$work/etc/stempeluhr.conf" <<EOF
home_url = http://127.0.0.1/zeit/
db_host = 127.0.0.1
db_user = nobody
db_password = unused
db_name = stempeluhr
password_key = test-key-only
session_key = test-key-only
EOF
# Apache and nginx hand requests to www-data when started as root.
chmod -R a+rX "$work"

example() {
  sed -e "s|/srv/stempeluhr|$work|g" -e "s|/etc/stempeluhr/stempeluhr.conf|$work/etc/stempeluhr.conf|g" \
    -e "s|/run/stempeluhr/fastcgi.sock|$work/fastcgi.sock|g" \
    -e "s|/run/lighttpd/stempeluhr.sock|$work/lighttpd/stempeluhr.sock|g" \
    "$source_dir/deploy/$1"
}

# What deploy/stempeluhr-fastcgi.socket and .service do under systemd: a
# listening socket handed to the program on standard input, the program's
# folder as working directory, the settings named in its environment.
run_socket_unit() {
  local arguments
  arguments=$(sed -n 's|^ExecStart=/srv/stempeluhr/cgi/stempeluhr.cgi||p' \
    "$source_dir/deploy/stempeluhr-fastcgi.service")
  rm -f "$work/fastcgi.sock"
  # shellcheck disable=SC2086 # the service's arguments, split as systemd does
  setsid spawn-fcgi -n -s "$work/fastcgi.sock" -M 0666 -d "$work/cgi" -- \
    /usr/bin/env STEMPELUHR_CONFIG="$work/etc/stempeluhr.conf" "$work/cgi/stempeluhr.cgi" \
    $arguments </dev/null >>"$work/fastcgi.log" 2>&1 &
  helper_pid=$!
  for _ in $(seq 50); do [[ -S $work/fastcgi.sock ]] && break; sleep 0.1; done
}

run_lighttpd() {
  local dir=$work/lighttpd
  mkdir -p "$dir"
  example "$1" >"$dir/stempeluhr.conf"
  cat >"$dir/lighttpd.conf" <<EOF
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$work/www"
server.errorlog = "$dir/error.log"
mimetype.assign = (".html" => "text/html; charset=utf-8", ".css" => "text/css; charset=utf-8", ".js" => "text/javascript; charset=utf-8")
include "$dir/stempeluhr.conf"
EOF
  lighttpd -tt -f "$dir/lighttpd.conf" || return 1
  setsid lighttpd -D -f "$dir/lighttpd.conf" </dev/null >>"$dir/error.log" 2>&1 &
  server_pid=$!
}

run_apache() {
  local dir=$work/apache modules=/usr/lib/apache2/modules user=www-data
  mkdir -p "$dir"
  example "$1" >"$dir/stempeluhr.conf"
  [[ $(id -u) -eq 0 ]] || user=$(id -un)
  cat >"$dir/httpd.conf" <<EOF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$dir/httpd.pid"
DefaultRuntimeDir "$dir"
Mutex file:$dir default
ErrorLog "$dir/error.log"
LogLevel warn
User $user
Group $(id -gn "$user")
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule alias_module $modules/mod_alias.so
LoadModule cgi_module $modules/mod_cgi.so
LoadModule proxy_module $modules/mod_proxy.so
LoadModule proxy_fcgi_module $modules/mod_proxy_fcgi.so
LoadModule env_module $modules/mod_env.so
LoadModule headers_module $modules/mod_headers.so
LoadModule mime_module $modules/mod_mime.so
TypesConfig /etc/mime.types
AddDefaultCharset utf-8
<Directory />
  Require all denied
</Directory>
Include "$dir/stempeluhr.conf"
EOF
  apache2 -t -f "$dir/httpd.conf" || return 1
  setsid apache2 -X -f "$dir/httpd.conf" </dev/null >>"$dir/error.log" 2>&1 &
  server_pid=$!
}

run_nginx() {
  local dir=$work/nginx
  mkdir -p "$dir/tmp"
  example nginx.conf >"$dir/stempeluhr.conf"
  cat >"$dir/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    server_name 127.0.0.1;
    include $dir/stempeluhr.conf;
  }
}
EOF
  run_socket_unit
  nginx -t -q -c "$dir/nginx.conf" -p "$dir" || return 1
  setsid nginx -c "$dir/nginx.conf" -p "$dir" </dev/null >>"$dir/error.log" 2>&1 &
  server_pid=$!
}

for server in "${servers[@]}"; do
  port=$(free_port) || { checks=$((checks + 1)); fail "no free port"; continue; }
  base=http://127.0.0.1:$port
  case $server in
    lighttpd) software=lighttpd; run_lighttpd lighttpd.conf ;;
    lighttpd-cgi) software=lighttpd; run_lighttpd lighttpd-cgi.conf ;;
    apache) software=Apache; run_socket_unit; run_apache apache.conf ;;
    apache-cgi) software=Apache; run_apache apache-cgi.conf ;;
    nginx) software=nginx; run_nginx ;;
    *) checks=$((checks + 1)); fail "unknown server"; continue ;;
  esac
  if [[ -z $server_pid ]] || ! wait_for_port "$port"; then
    checks=$((checks + 1))
    fail "did not start"
    cat "$work/${server%-cgi}/error.log" "$work/fastcgi.log" 2>/dev/null
    stop_server
    continue
  fi
  common_checks "$software"
  [[ $server == *-cgi ]] || check_persistent
  stop_server
  echo "ok [$server] $base/zeit/"
done

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
