#!/usr/bin/env bash
# How the office's commands and the web routes behave as the stored years
# grow (method and figures in docs/performance.md, "Years of data").
#
#   bench/data_growth.sh PEOPLE MONTHS
#
# Fills a database `stempeluhr_growth` with PEOPLE accounts and the periods
# of MONTHS calendar months before this one plus this month's days so far,
# as the programs write them: one closed period a working day (the minutes
# are the whole minutes between its times, as the clock-out stores them),
# written day by day so that one person's rows lie scattered over the table;
# a tenth clocked in at the moment (an open period, LastIn 'K', LastTime its
# start), the others clocked out (LastTime their last "Gehen"); one in a
# hundred deactivated a month ago, one in a hundred never activated (no
# periods); and the mail history of a sent activation and one sent hours list
# a month per person. Then it times, on a cold server with the 32 MB buffer
# pool that scripts/private-mariadb.sh gives it:
#   stempeluhr-admin users, open, export --month (last month, to a file;
#   also its peak memory, with GNU time);
#   stempeluhr-mailer --once for 100 hours lists of all months ("alle
#   Monate", file transport);
#   the CGI program's login, clock event and "Meine Stunden" (last month) of
#   a person with every month of periods.
# Each operator command runs BENCH_RUNS times (default 3), the web routes
# 5 times as many; the median is printed, in milliseconds.
#
# BENCH_BASELINE=DIR: also time an earlier build (DIR/stempeluhr.cgi,
#   DIR/admin/stempeluhr-admin, DIR/mailer/stempeluhr-mailer) on the schema
#   of its sources (BENCH_BASELINE_SCHEMA, a sql/schema.sql; default
#   DIR/../sql/schema.sql). The data are generated on that schema, the
#   earlier build is timed, then this build's `upgrade-db` brings the
#   database to the current schema (timed too) and this build is timed.
# At the end it prints the tables' size on disk.
#
# BENCH_BUILD=DIR: this build (default build/); BENCH_DB_DIR=DIR: the
#   private MariaDB to use (default build/growth-mariadb; started when it is
#   not running, and then restarted cold before each build's figures and
#   stopped at the end; a server already running, such as the tests', is
#   left running and its database `stempeluhr_growth` dropped at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
people=${1:?usage: $0 PEOPLE MONTHS}
months=${2:?usage: $0 PEOPLE MONTHS}
[[ $people =~ ^[1-9][0-9]*$ && $months =~ ^[1-9][0-9]*$ ]] || {
  echo "PEOPLE and MONTHS are whole numbers above 0" >&2
  exit 2
}
runs=${BENCH_RUNS:-3}
build=$(cd "${BENCH_BUILD:-$root/build}" && pwd)
db_dir=${BENCH_DB_DIR:-$build/growth-mariadb}
db=stempeluhr_growth

if ! mariadb-admin --no-defaults --user=root --socket="$db_dir/mysqld.sock" ping >/dev/null 2>&1; then
  scripts/private-mariadb.sh start "$db_dir" >/dev/null
  trap 'scripts/private-mariadb.sh stop "$db_dir" >/dev/null' EXIT
  started_here=1
fi
db_dir=$(cd "$db_dir" && pwd)
# Settings, mails and exports of this run; one folder per server, so that
# runs on two servers at once keep apart.
work=$build/growth-work-$(basename "$db_dir")
rm -rf "$work"
mkdir -p "$work"
sql() {
  mariadb --no-defaults --user=root --socket="$db_dir/mysqld.sock" --default-character-set=utf8mb4 "$@"
}
value() { sql "$db" --batch --skip-column-names; }

# ---- settings ------------------------------------------------------------
write_config() {
  local file=$1 user=$2 password=$3
  cat >"$file" <<CONF
home_url = /
db_host = localhost
db_socket = $db_dir/mysqld.sock
db_user = $user
db_password = $password
db_name = $db
password_key = growth-key
session_key = growth-session-key
db_timeout = 3600
public_url = http://localhost/
mail_from = zeit@example.org
mail_transport = file
mail_dir = $work/outbox
CONF
}
write_config "$work/app.conf" stempeluhr "$(cat "$db_dir/app_password")"
write_config "$work/admin.conf" stempeluhr_admin "$(cat "$db_dir/admin_password")"
mkdir -p "$work/outbox"

# ---- the database --------------------------------------------------------
schema=$root/sql/schema.sql
if [[ -n ${BENCH_BASELINE:-} ]]; then
  baseline=$(cd "$BENCH_BASELINE" && pwd)
  schema=${BENCH_BASELINE_SCHEMA:-$baseline/../sql/schema.sql}
fi
{
  echo "DROP DATABASE IF EXISTS $db;"
  echo "CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
  echo "USE $db;"
  cat "$schema"
  for host in localhost 127.0.0.1; do sed "s/'@'localhost'/'@'$host'/" sql/grants.sql; done
} | sql

# The stored form of the password "growthpw", made by the program itself.
cgi() {
  local program=$1 config=$2 method=$3 path=$4 query=${5:-} body=${6:-}
  (cd "$root/templates" && printf '%s' "$body" | env -i STEMPELUHR_CONFIG="$config" \
    REQUEST_METHOD="$method" PATH_INFO="/$path" QUERY_STRING="$query" REMOTE_ADDR=10.0.0.9 \
    CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#body} "$program")
}
program=${baseline:-$build}
cgi "$program/stempeluhr.cgi" "$work/app.conf" POST account "" \
  'usertxt=growth-template&Passwrd=growthpw&Email=t@example.org&agb=1&form=1' >/dev/null
pwd_hex=$(value <<<"SELECT pwd FROM \`user\` WHERE Name = 'growth-template'")
[[ -n $pwd_hex ]] || { echo "the program made no account" >&2; exit 1; }

echo "Generating $people people x $months months ..." >&2
generation_start=$(date +%s%N)
# A large buffer pool while the rows are written; the server is restarted
# with its own 32 MB before anything is timed.
if [[ -n ${started_here:-} ]]; then
  sql <<<"SET GLOBAL innodb_buffer_pool_size = 512 * 1024 * 1024;"
fi
sql "$db" <<SQL
DELETE FROM jobs;
DELETE FROM \`user\`;
SET @first_day = DATE_FORMAT(CURDATE() - INTERVAL $months MONTH, '%Y-%m-01');
SET @deactivated = CURDATE() - INTERVAL 1 MONTH;
-- Names in another order than the numbers, as real ones are.
INSERT INTO \`user\` (Name, pwd, LastIn, LastTime, TotalTime, MailAdress, CreateIP, CreateTime,
                      RegisterIP, RegisterTime, DeactivatedAt)
  SELECT CONCAT(ELT(1 + seq MOD 10, 'Weber', 'Schulz', 'Müller', 'Becker', 'Fischer', 'Wagner',
                    'Hoffmann', 'Koch', 'Richter', 'Klein'), ' ', seq),
         '$pwd_hex', IF(seq MOD 100 = 13, 'Z', 'G'), @first_day - INTERVAL 1 DAY, 0,
         CONCAT('person', seq, '@example.org'), '10.0.0.1', @first_day - INTERVAL 1 DAY,
         IF(seq MOD 100 = 13, NULL, '10.0.0.1'), IF(seq MOD 100 = 13, NULL, @first_day),
         IF(seq MOD 100 = 7, @deactivated, NULL)
  FROM seq_1_to_$people;
SQL
# One month at a time, each in the order of the clock: the rows of a day
# come after those of the day before, everyone's mixed.
for ((m = months; m >= 0; m--)); do
  sql "$db" <<SQL
SET @month = DATE_FORMAT(CURDATE() - INTERVAL $m MONTH, '%Y-%m-01');
INSERT INTO zeiten (iduser, inTime, ipInTime, mins, outTime, ipOutTime)
  SELECT iduser, t_in, '10.0.0.1', TIMESTAMPDIFF(MINUTE, t_in, t_out), t_out, '10.0.0.2'
  FROM (SELECT u.iduser,
               d.day + INTERVAL 420 + (u.iduser * 37 + d.n * 11) MOD 120 MINUTE
                     + INTERVAL (u.iduser + d.n) MOD 60 SECOND AS t_in,
               d.day + INTERVAL 900 + (u.iduser * 13 + d.n * 7) MOD 180 MINUTE
                     + INTERVAL (u.iduser * 7 + d.n) MOD 60 SECOND AS t_out
        FROM (SELECT @month + INTERVAL seq DAY AS day, seq AS n FROM seq_0_to_30) d
        JOIN \`user\` u
        WHERE d.day < @month + INTERVAL 1 MONTH AND d.day < CURDATE() AND WEEKDAY(d.day) < 5
          AND u.LastIn <> 'Z' AND (u.DeactivatedAt IS NULL OR d.day < u.DeactivatedAt)) p
  ORDER BY t_in, iduser;
SQL
done
sql "$db" <<SQL
SET @first_day = DATE_FORMAT(CURDATE() - INTERVAL $months MONTH, '%Y-%m-01');
-- A tenth clocked in now.
INSERT INTO zeiten (iduser, inTime, ipInTime, mins)
  SELECT iduser, now() - INTERVAL 30 + iduser MOD 200 MINUTE, '10.0.0.1', 0 FROM \`user\`
  WHERE LastIn = 'G' AND DeactivatedAt IS NULL AND iduser MOD 10 = 3 ORDER BY 2;
UPDATE \`user\` u JOIN zeiten z ON z.iduser = u.iduser AND z.outTime IS NULL
  SET u.LastIn = 'K', u.LastTime = z.inTime;
UPDATE \`user\` u JOIN (SELECT iduser, MAX(outTime) AS last FROM zeiten GROUP BY iduser) l
    ON l.iduser = u.iduser
  SET u.LastTime = l.last WHERE u.LastIn = 'G';
-- The mail history: each activation, and one hours list a month.
INSERT INTO jobs (inquirer, inqIP, inqTime, idUser, Action, Intervall, sentTime, attempts)
  SELECT 'stempeluhr', '10.0.0.1', t, iduser, action, 0, t + INTERVAL 1 MINUTE, 1 FROM (
    SELECT iduser, CreateTime AS t, 'regmail' AS action FROM \`user\`
    UNION ALL
    SELECT u.iduser, @first_day + INTERVAL seq MONTH + INTERVAL 2 + u.iduser MOD 20 DAY
                     + INTERVAL 600 + u.iduser MOD 300 MINUTE,
           CONCAT('zeitmail', 1 + (u.iduser + seq) MOD 3)
    FROM \`user\` u JOIN seq_0_to_$((months - 1))
    WHERE u.LastIn <> 'Z') h
  WHERE t < now() ORDER BY t, iduser;
SQL
generation_ms=$((($(date +%s%N) - generation_start) / 1000000))
counts=$(value <<<"SELECT CONCAT((SELECT COUNT(*) FROM \`user\`), ' accounts, ',
  (SELECT COUNT(*) FROM zeiten), ' periods (', (SELECT COUNT(*) FROM zeiten WHERE outTime IS NULL),
  ' open), ', (SELECT COUNT(*) FROM jobs), ' sent mails')")
echo "Generated in $((generation_ms / 1000)) s: $counts" >&2

last_month=$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m)
# Someone with every month of periods, clocked out, for the web routes.
person=$(value <<<"SELECT Name FROM \`user\` WHERE LastIn = 'G' AND DeactivatedAt IS NULL ORDER BY iduser LIMIT 1")
# Every (people/100)-th account that has periods gets an hours list of all months.
mail_step=$(((people + 99) / 100))

# A cold server with its own buffer pool (a server shared with others, the
# tests' own, is left running).
restart_server() {
  if [[ -n ${started_here:-} ]]; then
    scripts/private-mariadb.sh stop "$db_dir" >/dev/null
    # The server would load the pages it held at its shutdown again.
    rm -f "$db_dir/data/ib_buffer_pool"
    scripts/private-mariadb.sh start "$db_dir" >/dev/null
  fi
}

# Milliseconds of one run of the command.
elapsed_ms() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median of `count` runs of the command.
timed() {
  local count=$1
  shift
  for ((i = 0; i < count; i++)); do elapsed_ms "$@"; done | median
}

admin() { STEMPELUHR_CONFIG=$work/admin.conf "$bin/admin/stempeluhr-admin" "$@"; }

export_month() {
  rm -f "$work/export.csv" "$work/export-totals.csv"
  /usr/bin/time -o "$work/export-memory" -f %M env STEMPELUHR_CONFIG="$work/admin.conf" \
    "$bin/admin/stempeluhr-admin" export --month "$last_month" --out "$work/export.csv"
}

hours_mails() {
  value <<<"INSERT INTO jobs (inquirer, inqIP, inqTime, idUser, Action, Intervall)
    SELECT 'stempeluhr', '10.0.0.9', now(), iduser, 'zeitmail3', 0 FROM \`user\`
    WHERE LastIn <> 'Z' AND iduser MOD $mail_step = 0 ORDER BY iduser LIMIT 100"
  rm -f "$work/outbox"/*
  local ms
  ms=$(elapsed_ms env STEMPELUHR_CONFIG="$work/app.conf" "$bin/mailer/stempeluhr-mailer" --once 2>"$work/mailer.log")
  local sent
  sent=$(find "$work/outbox" -name '*.eml' | wc -l)
  [[ $sent -ge 1 ]] || { cat "$work/mailer.log" >&2; echo "no mail was written" >&2; exit 1; }
  echo "$ms"
}

login() { cgi "$bin/stempeluhr.cgi" "$work/app.conf" POST welcome "" "usertxt=${person// /+}&passtxt=growthpw"; }

# The identifiers of a fresh login: the clock identifier and the visit's.
identifiers() {
  local page
  page=$(login)
  clock_id=$(grep -o 'name="ID" value="[^"]*"' <<<"$page" | head -n 1 | sed 's/.*value="//; s/"$//')
  visit_id=$(grep -o 'hours?ID=[^"&]*' <<<"$page" | head -n 1 | sed 's/hours?ID=//')
  [[ -n $clock_id && -n $visit_id ]] || { echo "the login gave no identifiers: $page" >&2; exit 1; }
}

clock() {
  identifiers
  elapsed_ms cgi "$bin/stempeluhr.cgi" "$work/app.conf" GET settings "ID=$clock_id"
}

hours_page() {
  identifiers
  elapsed_ms cgi "$bin/stempeluhr.cgi" "$work/app.conf" GET hours "ID=$visit_id&Monat=$last_month"
}

web_runs=$((runs * 5))
# One row of figures for the build in `bin`.
measure() {
  local label=$1
  restart_server
  local users open export mails login_ms clock_ms hours_ms
  users=$(timed "$runs" admin users)
  open=$(timed "$runs" admin open)
  export=$(timed "$runs" export_month)
  mails=$(for ((i = 0; i < runs; i++)); do hours_mails; done | median)
  login_ms=$(timed "$web_runs" login)
  clock_ms=$(for ((i = 0; i < web_runs; i++)); do clock; done | median)
  hours_ms=$(for ((i = 0; i < web_runs; i++)); do hours_page; done | median)
  printf '| %s | %s x %s | %s | %s | %s (%s MB) | %s | %s | %s | %s |\n' "$label" "$people" "$months" \
    "$users" "$open" "$export" "$((($(cat "$work/export-memory") + 512) / 1024))" "$mails" \
    "$login_ms" "$clock_ms" "$hours_ms"
}

echo "$counts; medians in ms of $runs runs (web routes: $web_runs), export of $last_month"
echo "| build | people x months | users | open | export (peak memory) | 100 hours mails | login | clock | Meine Stunden |"
echo "|---|---|---|---|---|---|---|---|---|"
if [[ -n ${baseline:-} ]]; then
  bin=$baseline
  measure before
  upgrade_ms=$(elapsed_ms env STEMPELUHR_CONFIG="$work/admin.conf" "$build/admin/stempeluhr-admin" upgrade-db)
fi
bin=$build
measure after
[[ -z ${upgrade_ms:-} ]] || echo "upgrade-db to this build's schema: $upgrade_ms ms"
value <<<"ANALYZE TABLE \`user\`, zeiten, jobs" >/dev/null
value <<SQL
SELECT CONCAT('On disk (data + indexes): ', GROUP_CONCAT(CONCAT(TABLE_NAME, ' ',
    ROUND(DATA_LENGTH / 1048576), ' + ', ROUND(INDEX_LENGTH / 1048576), ' MB') SEPARATOR ', '))
  FROM information_schema.TABLES WHERE TABLE_SCHEMA = '$db' AND TABLE_NAME IN ('user', 'zeiten', 'jobs');
SQL
# The tests' server keeps nothing of the run.
[[ -n ${started_here:-} ]] || sql <<<"DROP DATABASE $db;"
