#pragma once
// A run as a picture: one self-contained HTML page (inline SVG and CSS, no
// network) with a time axis, a lane per node, pauses as bars, requests as
// marks (failures in red), property changes made by the rest of the phone and
// the log lines at their times. Every mark carries an SVG <title>, so hovering
// shows the request, its decoded payloads, result and errno.
//
//   sim::TraceView run = sim::PhoneTraceView(phone);
//   std::string page = sim::RenderTraceHtml(run, nullptr);
//
// With a second run, both are drawn one above the other and the first request
// that differs is marked in each.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

struct PropertyChange {
  double time = 0;
  std::string key;
  std::string value;
};

struct TraceView {
  std::string title;
  std::vector<TraceEntry> entries;           // requests, opens, closes and pauses, in order
  std::vector<PropertyChange> properties;    // made by the rest of the phone
  std::vector<LogEntry> log;                 // the program's log lines
};

// Two runs differ at a request (pauses and times do not count) when its node,
// request, request number, input, output, result or errno differ, in that
// order, or when one run has that request and the other has none. Of an
// open's result only whether it failed counts, not the descriptor.
struct Difference {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t request = 0;           // 0-based count of requests before it
  size_t run_entry = kNone;     // index into the first run's entries; kNone: it ended before
  size_t compare_entry = kNone; // the same in the second run
  std::string field;            // "node", "request", "code", "in", "out", "result", "errno", or "missing"
};

std::optional<Difference> FirstDifference(const TraceView& run, const TraceView& compare);

std::string RenderTraceHtml(const TraceView& run, const TraceView* compare);

// Entries as a trace holds them: those of node "property" become property
// changes.
TraceView MakeTraceView(std::string title, std::vector<TraceEntry> entries);
// What a phone recorded, on its clock: trace, property changes and log.
// Titled with the phone's state directory.
TraceView PhoneTraceView(const Phone& phone);
// A trace file (the format of sim/trace_file.h) on its own; its real-time
// stamps are turned into phone time with `time_scale`. Titled with its path.
TraceView TraceFileView(const std::string& path, double time_scale);
// Whichever `path` is: a phone's state directory (read only, on the clock
// `time_scale`), a capture of the phone's recorder (sim/capture.h; a bad
// one throws sim::CaptureError naming the line) or a trace file. Throws
// std::invalid_argument for anything else.
TraceView LoadTraceView(const std::string& path, double time_scale);

}  // namespace sim
