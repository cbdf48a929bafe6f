/*
 * Writes text to standard output, standard error or the Android log. The log helpers format the
 * text into a fixed buffer first, then hand it to the log under the tag from set_log_tag, which
 * stays empty until that call.
 */
#include "report.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

const char* g_log_tag = "";

void log_args(int priority, const char* format, va_list args) {
  char message[1024];
  // A longer message is cut to 1023 characters plus the terminator.
  vsnprintf(message, sizeof message, format, args);
  // Passing the message through "%s" keeps any percent sign in it literal.
  __android_log_print(priority, g_log_tag, "%s", message);
}

}  // namespace

void set_log_tag(const char* tag) { g_log_tag = tag; }

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void print_line(const char* text) { puts(text); }

void print_stderr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

void log_info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_args(ANDROID_LOG_INFO, format, args);
  va_end(args);
}

void log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_args(ANDROID_LOG_ERROR, format, args);
  va_end(args);
}

void print_log_info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list log_arguments;
  // A va_list is used up once vprintf reads it, so the log gets its own copy.
  va_copy(log_arguments, args);
  vprintf(format, args);
  log_args(ANDROID_LOG_INFO, format, log_arguments);
  va_end(log_arguments);
  va_end(args);
}
