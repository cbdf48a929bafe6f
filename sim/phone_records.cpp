// What the phone recorded: its log (the format of liblog's log_entry.h) and
// its trace, in phone time since the phone started.
#include <stdio.h>

#include <filesystem>

#include "phone_impl.h"
#include "phone_layout.h"
#include "sim/trace_file.h"
#include "state_files.h"

namespace fs = std::filesystem;

namespace sim {

// Each record is a header line "E time pid priority tag_length message_length", then the tag and
// message bytes, then one more byte. Parsing stops quietly at a header that does not scan, or at a
// record running past the end, so a record still being appended is left out. Times are shifted to
// this Phone's start but not scaled.
std::vector<LogEntry> Phone::Log() const {
  std::string data = ReadWholeFile(impl_->state_dir + "/" + PHONE_LOG_FILE);
  std::vector<LogEntry> entries;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) break;
    std::string header = data.substr(at, end - at);
    double time = 0;
    int pid = 0, priority = 0;
    size_t tag_length = 0, message_length = 0;
    if (sscanf(header.c_str(), "E %lf %d %d %zu %zu", &time, &pid, &priority, &tag_length, &message_length) != 5)
      break;
    at = end + 1;
    if (at + tag_length + message_length + 1 > data.size()) break;
    entries.push_back(LogEntry{time - impl_->started, pid, priority, data.substr(at, tag_length),
                               data.substr(at + tag_length, message_length)});
    at += tag_length + message_length + 1;
  }
  return entries;
}

// An empty node keeps entries from every node.
std::vector<TraceEntry> Phone::TraceWithOpens(const std::string& node) const {
  std::vector<TraceEntry> entries;
  for (TraceEntry& e : ReadTrace(impl_->state_dir)) {
    if (!node.empty() && e.node != node) continue;
    // Example: an entry 0.5 s after the start at time_scale 10 is reported at 5 s.
    e.time = (e.time - impl_->started) * impl_->time_scale;
    entries.push_back(e);
  }
  return entries;
}

// Drops the open and close entries, leaving only the program's requests.
std::vector<TraceEntry> Phone::Trace(const std::string& node) const {
  std::vector<TraceEntry> entries;
  for (TraceEntry& e : TraceWithOpens(node))
    if (e.request != "open" && e.request != "close") entries.push_back(e);
  return entries;
}

std::vector<TraceEntry> Phone::Trace() const { return Trace(""); }

// A missing file is not an error here, since fs::remove then just returns false.
void Phone::ClearLog() { fs::remove(impl_->state_dir + "/" + PHONE_LOG_FILE); }
void Phone::ClearTrace() { fs::remove(impl_->state_dir + "/" + kTraceFile); }

}  // namespace sim
