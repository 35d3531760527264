/* The cheapest CGI program that uses the database as a request of
   stempeluhr does: connect, one prepared selection with a bound parameter,
   fetch, disconnect, fixed answer. Settings come from the environment:
   BENCH_SOCKET, BENCH_USER, BENCH_PASSWORD, BENCH_DB, BENCH_NAME. */
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  const char* name = getenv("BENCH_NAME");
  MYSQL* db = mysql_init(NULL);
  if (!mysql_real_connect(db, "localhost", getenv("BENCH_USER"), getenv("BENCH_PASSWORD"),
                          getenv("BENCH_DB"), 0, getenv("BENCH_SOCKET"), 0)) {
    return 1;
  }
  MYSQL_STMT* stmt = mysql_stmt_init(db);
  const char* sql = "SELECT * FROM `user` WHERE `Name` = ?";
  if (mysql_stmt_prepare(stmt, sql, strlen(sql))) return 1;
  MYSQL_BIND param;
  memset(&param, 0, sizeof param);
  unsigned long length = strlen(name);
  param.buffer_type = MYSQL_TYPE_STRING;
  param.buffer = (void*)name;
  param.buffer_length = length;
  param.length = &length;
  mysql_stmt_bind_param(stmt, &param);
  if (mysql_stmt_execute(stmt)) return 1;
  while (mysql_stmt_fetch(stmt) == 0) {
  }
  mysql_stmt_close(stmt);
  mysql_close(db);
  fputs("Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 3\r\n\r\nok\n",
        stdout);
  return 0;
}
