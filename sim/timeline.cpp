/*
 * Turns each trace entry into one line of text, in entry order: a pause as its length to three
 * decimals, open and close with their node, and any other request with its input when present.
 */
#include "sim/timeline.h"

#include <stdio.h>

namespace sim {

std::string Step(const TraceEntry& entry) {
  if (entry.node == "pause") {
    char text[48];
    snprintf(text, sizeof text, "pause %.3f", entry.pause);
    return text;
  }
  if (entry.request == "open" || entry.request == "close") return entry.request + " " + entry.node;
  return entry.in.empty() ? entry.request : entry.request + " " + entry.in;
}

std::vector<std::string> Timeline(const std::vector<TraceEntry>& entries) {
  std::vector<std::string> steps;
  steps.reserve(entries.size());
  for (const TraceEntry& entry : entries) steps.push_back(Step(entry));
  return steps;
}

}  // namespace sim
