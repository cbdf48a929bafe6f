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
  int header_length = snprintf(header, sizeof header, "E %lld.%09ld %d %d %zu %zu\n",
                               static_cast<long long>(now.tv_sec), now.tv_nsec,
                               static_cast<int>(getpid()), prio, strlen(tag), length);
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
  // The phone's logger caps a message at about 4 KiB; keep the same limit.
  char message[4068];
  va_list args;
  va_start(args, fmt);
  int length = vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  if (length < 0) return -1;
  size_t kept = static_cast<size_t>(length) < sizeof message ? static_cast<size_t>(length)
                                                             : sizeof message - 1;
  return WriteEntry(prio, tag, message, kept);
}
