/* The floor of the persistent mode: the cheapest FastCGI program (Debian's
   libfcgi) that does the database work of a login as stempeluhr does. One
   connection per process and the selection prepared once, then per request:
   read the body, run the selection with the name bound, fetch the row, write
   a fixed page of the size of the clock page. /sysinfo gets a fixed page
   without the database. Settings come from the environment: BENCH_SOCKET,
   BENCH_USER, BENCH_PASSWORD, BENCH_DB. */
#include <fcgiapp.h>
#include <mysql.h>
#include <stdlib.h>
#include <string.h>

static const char kPage[] =
    "Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1000\r\n\r\n";

int main(void) {
  MYSQL* db = mysql_init(NULL);
  if (!mysql_real_connect(db, "localhost", getenv("BENCH_USER"), getenv("BENCH_PASSWORD"),
                          getenv("BENCH_DB"), 0, getenv("BENCH_SOCKET"), 0)) {
    return 1;
  }
  MYSQL_STMT* stmt = mysql_stmt_init(db);
  const char* sql = "SELECT * FROM `user` WHERE `Name` = ?";
  if (mysql_stmt_prepare(stmt, sql, strlen(sql))) return 1;
  char name[256];
  unsigned long length = 0;
  MYSQL_BIND param;
  memset(&param, 0, sizeof param);
  param.buffer_type = MYSQL_TYPE_STRING;
  param.buffer = name;
  param.buffer_length = sizeof name;
  param.length = &length;
  mysql_stmt_bind_param(stmt, &param);
  char filler[1000];
  memset(filler, 'x', sizeof filler);

  FCGX_Request request;
  FCGX_Init();
  FCGX_InitRequest(&request, 0, 0);
  while (FCGX_Accept_r(&request) >= 0) {
    const char* path = FCGX_GetParam("PATH_INFO", request.envp);
    if (path == NULL || strcmp(path, "/sysinfo") != 0) {
      char body[4096];
      const int got = FCGX_GetStr(body, sizeof body - 1, request.in);
      body[got > 0 ? got : 0] = '\0';
      const char* start = strstr(body, "usertxt=");
      start = start ? start + 8 : body;
      length = strcspn(start, "&");
      if (length >= sizeof name) length = sizeof name - 1;
      memcpy(name, start, length);
      if (mysql_stmt_execute(stmt) == 0) {
        mysql_stmt_store_result(stmt);
        while (mysql_stmt_fetch(stmt) == 0) {
        }
        mysql_stmt_free_result(stmt);
      }
    }
    FCGX_PutStr(kPage, sizeof kPage - 1, request.out);
    FCGX_PutStr(filler, sizeof filler, request.out);
    FCGX_Finish_r(&request);
  }
  return 0;
}
