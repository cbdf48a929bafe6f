// Runs to draw: what a phone or a trace file recorded, and where two runs
// part.
#include <filesystem>
#include <stdexcept>

#include <fstream>

#include "sim/capture.h"
#include "sim/trace_file.h"
#include "sim/trace_html.h"
#include "state/state_dir.h"

namespace sim {
namespace {

std::vector<PropertyChange> Changes(const std::vector<TraceEntry>& entries) {
  std::vector<PropertyChange> changes;
  for (const TraceEntry& e : entries)
    if (e.node == kPropertyNode) changes.push_back({e.time, e.request, e.in});
  return changes;
}

std::vector<size_t> RequestIndexes(const TraceView& view) {
  std::vector<size_t> indexes;
  for (size_t i = 0; i < view.entries.size(); ++i)
    if (view.entries[i].node != "pause") indexes.push_back(i);
  return indexes;
}

// The descriptor an open returned is the process's own, not the driver's
// answer (the phone's trace does not even keep it): only a failure counts.
int Result(const TraceEntry& e) { return e.request == "open" && e.result >= 0 ? 0 : e.result; }

// The first field, in the order that tells most, in which two requests differ.
const char* DifferentField(const TraceEntry& a, const TraceEntry& b) {
  if (a.node != b.node) return "node";
  if (a.request != b.request) return "request";
  if (a.code != b.code) return "code";
  if (a.in != b.in) return "in";
  if (a.out != b.out) return "out";
  if (Result(a) != Result(b)) return "result";
  if (a.error != b.error) return "errno";
  return nullptr;
}

}  // namespace

std::optional<Difference> FirstDifference(const TraceView& run, const TraceView& compare) {
  std::vector<size_t> ours = RequestIndexes(run);
  std::vector<size_t> theirs = RequestIndexes(compare);
  for (size_t k = 0; k < ours.size() || k < theirs.size(); ++k) {
    Difference d;
    d.request = k;
    if (k >= ours.size() || k >= theirs.size()) {
      if (k < ours.size()) d.run_entry = ours[k];
      if (k < theirs.size()) d.compare_entry = theirs[k];
      d.field = "missing";
      return d;
    }
    if (const char* field = DifferentField(run.entries[ours[k]], compare.entries[theirs[k]])) {
      d.run_entry = ours[k];
      d.compare_entry = theirs[k];
      d.field = field;
      return d;
    }
  }
  return std::nullopt;
}

TraceView PhoneTraceView(const Phone& phone) {
  TraceView view;
  view.title = phone.state_dir();
  view.entries = phone.TraceWithOpens();
  view.properties = Changes(phone.Trace(kPropertyNode));
  view.log = phone.Log();
  return view;
}

TraceView MakeTraceView(std::string title, std::vector<TraceEntry> entries) {
  TraceView view;
  view.title = std::move(title);
  view.properties = Changes(entries);
  for (TraceEntry& e : entries)
    if (e.node != kPropertyNode) view.entries.push_back(std::move(e));
  return view;
}

TraceView TraceFileView(const std::string& path, double time_scale) {
  std::vector<TraceEntry> entries = ReadTraceFile(path);
  for (TraceEntry& e : entries) e.time *= time_scale;
  return MakeTraceView(path, std::move(entries));
}

TraceView LoadTraceView(const std::string& path, double time_scale) {
  namespace fs = std::filesystem;
  if (fs::is_regular_file(path)) {
    // A capture says so on its first line; it is on a real phone's clock.
    std::string first(13, '\0');
    std::ifstream(path, std::ios::binary).read(first.data(), static_cast<std::streamsize>(first.size()));
    if (first == "phonecapture ") return MakeTraceView(path, CaptureAsTrace(ReadCapture(path)));
    return TraceFileView(path, time_scale);
  }
  // Only an existing phone: an empty directory would become one.
  if (fs::is_regular_file(fs::path(path) / kStateMarkerFile))
    return PhoneTraceView(*Phone::StateOnly(path, 0, time_scale));
  throw std::invalid_argument(path + " is neither a phone's state directory nor a trace file");
}

}  // namespace sim
