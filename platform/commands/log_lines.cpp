/*
 * Formats a log entry as logcat text. Prefix builds the head for each format from the priority
 * letter, pid, tid, padded tag and local time, and LogLines repeats that head before each line of
 * the message. LogFormatNamed leaves *format untouched on an unknown name.
 */
#include "log_lines.h"

#include <stdio.h>
#include <time.h>

namespace phone_commands {
namespace {

std::string LocalTime(const log_file::Entry& entry) {
  time_t seconds = static_cast<time_t>(entry.seconds);
  tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  // The milliseconds are written where strftime stopped; for example 123456789 nanoseconds append
  // ".123".
  size_t length = strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
  snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(entry.nanoseconds / 1000000));
  return text;
}

std::string PaddedTag(const std::string& tag) {
  constexpr size_t kWidth = 8;
  // Tags of 8 or more characters are kept whole and push the rest of the line right.
  return tag.size() < kWidth ? tag + std::string(kWidth - tag.size(), ' ') : tag;
}

std::string Prefix(const log_file::Entry& entry, LogFormat format) {
  char letter = LogPriorityLetter(entry.priority);
  char numbers[64];
  if (format == LogFormat::kThreadTime) {
    snprintf(numbers, sizeof numbers, " %5d %5d %c ", entry.pid, entry.tid, letter);
    return LocalTime(entry) + numbers + PaddedTag(entry.tag) + ": ";
  }
  // For example pid 42 gives "(   42): ".
  snprintf(numbers, sizeof numbers, "(%5d): ", entry.pid);
  std::string prefix = format == LogFormat::kTime ? LocalTime(entry) + " " : std::string();
  return prefix + letter + "/" + PaddedTag(entry.tag) + numbers;
}

}  // namespace

bool LogFormatNamed(const std::string& name, LogFormat* format) {
  if (name == "threadtime") *format = LogFormat::kThreadTime;
  else if (name == "brief") *format = LogFormat::kBrief;
  else if (name == "time") *format = LogFormat::kTime;
  else return false;
  return true;
}

std::string LogLines(const log_file::Entry& entry, LogFormat format) {
  const std::string prefix = Prefix(entry, format);
  const std::string& message = entry.message;
  std::string lines;
  size_t at = 0;
  // An empty message yields no lines. "a\n\nb" yields three lines, the middle one only the prefix.
  while (at < message.size()) {
    size_t end = message.find('\n', at);
    if (end == std::string::npos) end = message.size();
    lines.append(prefix).append(message, at, end - at).push_back('\n');
    at = end + 1;
  }
  return lines;
}

}  // namespace phone_commands
