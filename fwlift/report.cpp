#include "report.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

const char* g_log_tag = "";

void note_args(int priority, const char* format, va_list args) {
  char message[1024];
  vsnprintf(message, sizeof message, format, args);
  __android_log_print(priority, g_log_tag, "%s", message);
}

}  // namespace

void set_log_tag(const char* tag) { g_log_tag = tag; }

void show(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void show_line(const char* text) { puts(text); }

void complain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

void note(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  note_args(priority, format, args);
  va_end(args);
}

void show_and_note(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list log_args;
  va_copy(log_args, args);
  vprintf(format, args);
  note_args(priority, format, log_args);
  va_end(log_args);
  va_end(args);
}
