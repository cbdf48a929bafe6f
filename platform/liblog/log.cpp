#include <android/log.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "log_entry.h"
#include "phone_clock.h"
#include "phone_state.h"

#define LOG_EXPORT __attribute__((visibility("default")))

namespace {

int WriteEntry(int prio, const char* tag, const char* text, size_t length) {
  if (tag == nullptr) tag = "";
  std::string path = phone_state::Path(kLogFileName);
  if (path.empty()) {
    // No phone: standard error, one line per entry as the host log does.
    return fprintf(stderr, "%c %s: %.*s\n", LogPriorityLetter(prio), tag, static_cast<int>(length),
                   text) < 0
               ? -1
               : static_cast<int>(length);
  }
  timespec now = phone_clock_now();
  char header[128];
  int header_length = snprintf(header, sizeof header, "E %lld.%09ld %d %d %d %zu %zu %u\n",
                               static_cast<long long>(now.tv_sec), now.tv_nsec, static_cast<int>(getpid()),
                               static_cast<int>(gettid()), prio, strlen(tag), length,
                               static_cast<unsigned>(getuid()));
  std::string entry(header, static_cast<size_t>(header_length));
  entry.append(tag).append(text, length).push_back('\n');
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  ssize_t written = write(fd, entry.data(), entry.size());
  close(fd);
  return written == static_cast<ssize_t>(entry.size()) ? static_cast<int>(length) : -1;
}

}  // namespace

extern "C" LOG_EXPORT int __android_log_write(int prio, const char* tag, const char* text) {
  if (text == nullptr) text = "";
  return WriteEntry(prio, tag, text, strlen(text));
}

extern "C" LOG_EXPORT int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  // The phone formats into a buffer of 1024 bytes: a longer message is cut
  // at 1023, and the text ends at its first NUL as it is handed on as a string.
  char message[1024];
  va_list args;
  va_start(args, fmt);
  int length = vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  if (length < 0) return -1;
  return __android_log_write(prio, tag, message);
}
