/* The cheapest possible CGI program: a fixed answer. The yardstick for the
   start-up cost of stempeluhr.cgi. */
#include <stdio.h>

int main(void) {
  fputs("Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 3\r\n\r\nok\n",
        stdout);
  return 0;
}
