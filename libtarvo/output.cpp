/*
 * Formats printf-style text for standard output, for the Android log under the library's tag, or
 * for both, at debug, info or error priority. Each public helper opens its variadic arguments
 * through TARVO_WITH_ARGS and hands the va_list to vprintf, LogArgs or PrintLogArgs. Only the
 * logged text passes through a 1024-byte buffer, so a message longer than 1023 characters is cut
 * in the log but printed whole.
 */
#include "output.h"

#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>

#include "messages.h"

namespace tarvo_output {
namespace {

void LogArgs(int priority, const char* format, va_list args) {
  char message[1024];
  vsnprintf(message, sizeof message, format, args);
  __android_log_print(priority, tarvo_text::kLogTag, "%s", message);
}

void PrintLogArgs(int priority, const char* format, va_list args) {
  va_list copy;
  // vprintf uses up `args`, so the log gets its own copy of the list.
  va_copy(copy, args);
  vprintf(format, args);
  LogArgs(priority, format, copy);
  va_end(copy);
}

}  // namespace

// The body of a helper: `call` with the helper's arguments as `args`.
#define TARVO_WITH_ARGS(call) \
  do {                        \
    va_list args;             \
    va_start(args, format);   \
    call;                     \
    va_end(args);             \
  } while (0)

void Print(const char* format, ...) { TARVO_WITH_ARGS(vprintf(format, args)); }
void PrintLine(const char* text) { puts(text); }
void PrintLogDebug(const char* format, ...) {
  TARVO_WITH_ARGS(PrintLogArgs(ANDROID_LOG_DEBUG, format, args));
}
void PrintLogInfo(const char* format, ...) {
  TARVO_WITH_ARGS(PrintLogArgs(ANDROID_LOG_INFO, format, args));
}
void PrintLogError(const char* format, ...) {
  TARVO_WITH_ARGS(PrintLogArgs(ANDROID_LOG_ERROR, format, args));
}
void LogDebug(const char* format, ...) { TARVO_WITH_ARGS(LogArgs(ANDROID_LOG_DEBUG, format, args)); }
void LogInfo(const char* format, ...) { TARVO_WITH_ARGS(LogArgs(ANDROID_LOG_INFO, format, args)); }
void LogError(const char* format, ...) { TARVO_WITH_ARGS(LogArgs(ANDROID_LOG_ERROR, format, args)); }

}  // namespace tarvo_output
