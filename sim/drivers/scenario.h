#pragma once
// Scenario files: one directive per line (format in sim/README.md). The
// parser only reads text; the drivers apply what it returns.
#include <optional>
#include <string>
#include <vector>

#include "scripted.h"

namespace sim {

struct Directive {
  enum Kind { kSet, kSamples, kFail, kRespond, kBootMode, kAbsent };
  Kind kind = kSet;
  std::string name;              // state key, request, property ("all"), or node
  std::string value;             // set: the value; boot_mode: the file's contents
  bool no_boot_mode = false;     // boot_mode none
  std::vector<Sample> samples;   // samples
  Failure failure;               // fail
  int respond_ms = 0;            // respond: -1 never
};

// The line's directive; nullopt for a blank or comment line. Throws
// std::invalid_argument saying what is wrong.
std::optional<Directive> ParseScenarioLine(const std::string& line);

}  // namespace sim
