#pragma once
// Reading the phone's log file (log_entry.h) back: the simulator, the
// phone's logcat and phonesim share this reader.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "log_entry.h"

namespace log_file {

struct Entry {
  int64_t seconds = 0;      // wall-clock time of the entry
  int32_t nanoseconds = 0;
  int pid = 0;
  int tid = 0;              // the pid in files written before thread ids were kept
  int priority = 0;
  uint32_t uid = 0;         // the writer's user (0 in files written before users were kept)
  std::string tag;
  std::string message;      // exact bytes, line ends included
};

// Appends the whole entries at the start of `data` to `entries` and returns
// how many bytes they take. Reading stops at an entry that is not complete
// yet or not well formed.
size_t Parse(const std::string& data, std::vector<Entry>* entries);
// Every entry of the log file at `path`; none when there is no file.
std::vector<Entry> Read(const std::string& path);
// Empties the log file (logcat -c); a missing file is fine.
bool Clear(const std::string& path);

}  // namespace log_file
