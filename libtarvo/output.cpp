#include "output.h"

#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>

#include "messages.h"

namespace tarvo_output {
namespace {

void PrintAndLog(int priority, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  vprintf(format, args);
  char message[1024];
  vsnprintf(message, sizeof message, format, copy);
  va_end(copy);
  __android_log_print(priority, tarvo_text::kLogTag, "%s", message);
}

}  // namespace

void Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintAndLog(ANDROID_LOG_ERROR, format, args);
  va_end(args);
}

void Show(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintAndLog(priority, format, args);
  va_end(args);
}

void Log(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char message[1024];
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  __android_log_print(priority, tarvo_text::kLogTag, "%s", message);
}

}  // namespace tarvo_output
