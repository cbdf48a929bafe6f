#include "output.h"

#include <android/log.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include "messages.h"

namespace merlo_output {
namespace {

// Longer than any message with its arguments (the longest argument is a
// 128-byte sensor text).
constexpr int kMessageBytes = 1024;

// Keeps errno: callers log a failure and then report its error text again.
void Write(int priority, const char* format, va_list arguments) {
  int error = errno;
  char message[kMessageBytes];
  vsnprintf(message, sizeof message, format, arguments);
  __android_log_print(priority, merlo_text::kLogTag, "%s", message);
  errno = error;
}

}  // namespace

void PrintLine(const char* text) { puts(text); }

void LogDebug(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Write(ANDROID_LOG_DEBUG, format, arguments);
  va_end(arguments);
}

void LogError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Write(ANDROID_LOG_ERROR, format, arguments);
  va_end(arguments);
}

}  // namespace merlo_output
