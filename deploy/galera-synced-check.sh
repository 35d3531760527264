#!/bin/sh
# haproxy external check for a Galera node: exit 0 only when the node is
# Synced (wsrep_local_state 4) and ready (wsrep_ready ON). haproxy passes the
# server's address and port as $3 and $4. The check user needs no privilege
# at all: CREATE USER 'haproxy_check'@'<proxy address>';
addr=$3
port=$4
state=$(mariadb --no-defaults --connect-timeout=1 --user=haproxy_check --host="$addr" \
  --port="$port" -N -B -e "SHOW STATUS WHERE Variable_name IN ('wsrep_local_state', 'wsrep_ready')" \
  2>/dev/null | cut -f2 | tr '\n' ' ')
[ "$state" = "4 ON " ]
