#include "report.h"

#include <stdarg.h>
#include <stdio.h>

namespace stationkit {

void PrintLine(const char* text) {
  fputs(text, stdout);
  fputc('\n', stdout);
}

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

}  // namespace stationkit
