/*
 * Turns trace entries into one text line each, steered by options: outputs can follow an arrow,
 * pauses can be dropped, and a negative result adds its value and errno.
 */
#include "sim/timeline.h"

#include <stdio.h>

namespace sim {

namespace {

bool IsPause(const TraceEntry& entry) { return entry.node == "pause"; }

}  // namespace

std::string Step(const TraceEntry& entry, const TimelineOptions& options) {
  if (IsPause(entry)) {
    char text[48];
    snprintf(text, sizeof text, "pause %.3f", entry.pause);
    return text;
  }
  // Open and close show only their node; their input, output and result are left out.
  if (entry.request == "open" || entry.request == "close") return entry.request + " " + entry.node;
  std::string text = entry.request;
  if (!entry.in.empty()) text += " " + entry.in;
  if (options.outputs && !entry.out.empty()) text += " -> " + entry.out;
  if (entry.result < 0) text += " = " + std::to_string(entry.result) + " errno " + std::to_string(entry.error);
  return text;
}

Steps Timeline(const std::vector<TraceEntry>& entries, const TimelineOptions& options) {
  Steps steps;
  steps.reserve(entries.size());
  for (const TraceEntry& entry : entries)
    if (options.pauses || !IsPause(entry)) steps.push_back(Step(entry, options));
  return steps;
}

}  // namespace sim
