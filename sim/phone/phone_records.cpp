// What the phone recorded: its log (the format of liblog's log_entry.h) and
// its trace, in phone time since the phone started.
#include <filesystem>

#include "log_file.h"
#include "phone/phone_impl.h"
#include "phone_layout.h"
#include "sim/trace_file.h"
#include "state/state_files.h"

namespace fs = std::filesystem;

namespace sim {

std::vector<LogEntry> Phone::Log() const {
  std::vector<LogEntry> entries;
  for (log_file::Entry& stored : log_file::Read(impl_->state_dir + "/" + kLogFileName)) {
    LogEntry entry;
    double seconds = static_cast<double>(stored.seconds) + stored.nanoseconds / 1e9;
    entry.time = (seconds - impl_->started) * impl_->time_scale;  // the trace's clock
    entry.pid = stored.pid;
    entry.tid = stored.tid;
    entry.priority = stored.priority;
    entry.tag = std::move(stored.tag);
    entry.message = std::move(stored.message);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TraceEntry> Phone::TraceWithOpens(const std::string& node) const {
  std::vector<TraceEntry> entries;
  for (TraceEntry& e : ReadTrace(impl_->state_dir)) {
    // Property changes are not the programs' doing: only asked for by name.
    if (node.empty() ? e.node == kPropertyNode : e.node != node) continue;
    e.time = (e.time - impl_->started) * impl_->time_scale;
    entries.push_back(e);
  }
  return entries;
}

std::vector<TraceEntry> Phone::Trace(const std::string& node) const {
  std::vector<TraceEntry> entries;
  for (TraceEntry& e : TraceWithOpens(node))
    if (e.request != "open" && e.request != "close") entries.push_back(e);
  return entries;
}

std::vector<TraceEntry> Phone::Trace() const { return Trace(""); }

void Phone::ClearLog() { log_file::Clear(impl_->state_dir + "/" + kLogFileName); }
void Phone::ClearTrace() { fs::remove(impl_->state_dir + "/" + kTraceFile); }

}  // namespace sim
