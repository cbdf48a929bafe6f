#pragma once
// The phone's trace file, <state>/trace: one line per event, fields separated
// by tabs, with '\\', '\t' and '\n' inside a field written as "\\\\", "\\t", "\\n":
//   <realtime seconds> <pid> <node> <request> <code> <in> <out> <result> <errno> <pause seconds>
// The drivers (in the phone's process) and the pause recorder (preloaded
// into every program on the phone) append whole lines with one write each.
// A property the rest of the phone changes is a line of node "property", the
// property's key as request and its new value as input.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "phone_layout.h"
#include "sim/phone.h"

namespace sim {

inline constexpr char kTraceFile[] = PHONE_TRACE_FILE;
inline constexpr char kPropertyNode[] = "property";

// False when the line could not be appended whole.
bool AppendTrace(const std::string& state_dir, const TraceEntry& entry);
// Entries with their raw (real-time) timestamps.
std::vector<TraceEntry> ReadTrace(const std::string& state_dir);
// The same from a trace file anywhere (one copied off a phone's state).
std::vector<TraceEntry> ReadTraceFile(const std::string& path);
// Entries from a trace file's text; lines without ten fields are skipped.
std::vector<TraceEntry> ParseTrace(const std::string& text);
// Where the trace ends now: entries appended later start at or after it.
uint64_t TraceEnd(const std::string& state_dir);
// Hands each entry from byte `from` on to `visit`, one at a time, so that a
// reader of its own run's entries holds neither the earlier ones nor more
// than one line. A trace cleared since (shorter than `from`) is read whole.
void ForEachTraceEntry(const std::string& state_dir, uint64_t from,
                       const std::function<void(const TraceEntry&)>& visit);
std::string EscapeField(const std::string& field);

}  // namespace sim
