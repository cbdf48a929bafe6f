#include "output.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

namespace {

// Long enough for every message of the tool; longer text is cut, never
// overrun.
constexpr int kMessageBytes = 1024;

void emit(bool to_stdout, int priority, const char* format, va_list args) {
  char text[kMessageBytes];
  vsnprintf(text, sizeof text, format, args);
  if (to_stdout) {
    fputs(text, stdout);
    // A station reading a pipe sees each line as it happens, also from an
    // endless series that is stopped from outside.
    fflush(stdout);
  }
  __android_log_print(priority, kLogTag, "%s", text);
}

}  // namespace

#define CALIBRIX_EMIT(to_stdout, priority)      \
  do {                                          \
    int saved_errno = errno;                    \
    va_list args;                               \
    va_start(args, format);                     \
    emit(to_stdout, priority, format, args);    \
    va_end(args);                               \
    errno = saved_errno;                        \
  } while (0)

void print_log_error(const char* format, ...) { CALIBRIX_EMIT(true, ANDROID_LOG_ERROR); }
void print_log_debug(const char* format, ...) { CALIBRIX_EMIT(true, ANDROID_LOG_DEBUG); }
void log_debug(const char* format, ...) { CALIBRIX_EMIT(false, ANDROID_LOG_DEBUG); }
void log_error(const char* format, ...) { CALIBRIX_EMIT(false, ANDROID_LOG_ERROR); }

void print_line_log_debug(const char* text, const char* log_text) {
  int saved_errno = errno;
  puts(text);
  fflush(stdout);
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "%s\n", log_text != nullptr ? log_text : text);
  errno = saved_errno;
}
