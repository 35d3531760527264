#!/usr/bin/env bash
# A private exim (Debian's exim4-daemon-light) for the mailer's MTA test: its
# own configuration, spool and log in DIR, listening on a free port of
# 127.0.0.1 only, offering STARTTLS with a self-signed certificate made here
# (DIR/cert.pem, made out to localhost only, so a client that reaches it as
# 127.0.0.1 sees a name mismatch), and delivering every mail into
# one Maildir, DIR/Maildir (headers Envelope-to and Return-path added). It
# relays nothing and never touches the system's exim configuration or service.
#
# A greeting with a name without a dot (EHLO vm) is refused with 550, as
# servers that require a fully qualified name do.
#
#   private-exim.sh start DIR   writes DIR/port when it listens
#   private-exim.sh stop DIR
#
# Run as root, exim takes a configuration named with -C and drops its
# privileges to its own user, Debian-exim, which therefore owns the spool,
# the mailboxes and the key. Run as another user, exim runs wholly as that
# user.
set -euo pipefail

command=${1:?usage: private-exim.sh start|stop DIR}
dir=$(realpath -m "${2:?usage: private-exim.sh start|stop DIR}")

stop() {
  if [[ -f $dir/exim.pid ]]; then
    local pid
    pid=$(<"$dir/exim.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$dir/exim.pid"
  fi
}

case $command in
  stop)
    stop
    exit 0
    ;;
  start) ;;
  *)
    echo "usage: private-exim.sh start|stop DIR" >&2
    exit 2
    ;;
esac

stop
rm -rf "$dir"
mkdir -p "$dir/spool" "$dir/Maildir/new" "$dir/Maildir/cur" "$dir/Maildir/tmp"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

cat >"$dir/exim.conf" <<EOF
primary_hostname = mta.test
spool_directory = $dir/spool
log_file_path = $dir/spool/%slog
pid_file_path = $dir/exim.pid
local_interfaces = 127.0.0.1
daemon_smtp_ports = $port
keep_environment =
rfc1413_query_timeout = 0s
tls_advertise_hosts = *
tls_certificate = $dir/cert.pem
tls_privatekey = $dir/key.pem
acl_smtp_helo = acl_helo
acl_smtp_rcpt = acl_rcpt

begin acl
acl_helo:
  deny message = need fully-qualified hostname
       condition = \${if match{\$sender_helo_name}{\N\.\N}{no}{yes}}
  accept
acl_rcpt:
  accept

begin routers
mailbox:
  driver = accept
  transport = maildir

begin transports
maildir:
  driver = appendfile
  directory = $dir/Maildir
  maildir_format
  create_directory
  delivery_date_add
  envelope_to_add
  return_path_add
EOF

if [[ $(id -u) -eq 0 ]]; then
  chown -R Debian-exim:Debian-exim "$dir/spool" "$dir/Maildir" "$dir/key.pem"
fi

exim4 -C "$dir/exim.conf" -bd
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "$port" >"$dir/port"
    exit 0
  fi
  sleep 0.05
done
echo "exim did not start on port $port:" >&2
cat "$dir/spool/mainlog" "$dir/spool/paniclog" >&2 2>/dev/null || true
exit 1
