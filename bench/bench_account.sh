# Sourced by the benchmark scripts: the settings file of a benchmark run and
# its one active account "bench" (password "benchpw"), made through the
# program itself so that its stored password is the program's own form.
# bench_account DB_DIR CONFIG ROOT: DB_DIR a private MariaDB started with
# scripts/private-mariadb.sh, CONFIG the settings file to write, ROOT the
# repository (its build/stempeluhr.cgi, build/admin/stempeluhr-admin and
# templates/ are used). A database kept from an earlier run is brought to
# this build's schema first.
bench_account() {
  local db_dir=$1 config=$2 root=$3
  cat >"$config" <<CONF
home_url = /
db_host = localhost
db_socket = $db_dir/mysqld.sock
db_user = stempeluhr
db_password = $(cat "$db_dir/app_password")
db_name = stempeluhr
password_key = bench-key-0
session_key = bench-session-key
CONF
  STEMPELUHR_CONFIG="$config" "$root/build/admin/stempeluhr-admin" upgrade-db >/dev/null
  "$root/scripts/private-mariadb.sh" sql "$db_dir" stempeluhr \
    <<<"DELETE FROM zeiten; DELETE FROM jobs; DELETE FROM \`user\` WHERE Name = 'bench';"
  local body='usertxt=bench&Passwrd=benchpw&Email=bench@example.org&agb=1&form=1'
  (cd "$root/templates" && printf '%s' "$body" | env -i STEMPELUHR_CONFIG="$config" \
    REQUEST_METHOD=POST PATH_INFO=/account CONTENT_TYPE=application/x-www-form-urlencoded \
    CONTENT_LENGTH=${#body} "$root/build/stempeluhr.cgi" >/dev/null)
  "$root/scripts/private-mariadb.sh" sql "$db_dir" stempeluhr \
    <<<"UPDATE \`user\` SET LastIn = 'G' WHERE Name = 'bench';"
}
