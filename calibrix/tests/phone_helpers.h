#pragma once
// Shared helpers of the calibrix tests on the simulated phone.
#include <sim/phone.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace calibrix_test {

using Steps = std::vector<std::string>;

// The phone's trace as one line per step:
//   "pause 0.2", "PROX_SET_POWER 1", "PROX_READ_RAW -> 100",
//   "ACC_SET_POWER 1 = -1 errno 5" (a failed request).
inline Steps TraceSteps(const sim::Phone& phone) {
  Steps steps;
  for (const sim::TraceEntry& e : phone.Trace()) {
    char line[256];
    if (e.node == "pause") {
      snprintf(line, sizeof line, "pause %g", e.pause);
    } else {
      std::string text = e.request;
      if (!e.in.empty()) text += " " + e.in;
      if (!e.out.empty()) text += " -> " + e.out;
      if (e.result < 0) text += " = " + std::to_string(e.result) + " errno " + std::to_string(e.error);
      snprintf(line, sizeof line, "%s", text.c_str());
    }
    steps.push_back(line);
  }
  return steps;
}

inline Steps Repeat(int times, const Steps& block) {
  Steps steps;
  for (int i = 0; i < times; ++i) steps.insert(steps.end(), block.begin(), block.end());
  return steps;
}

inline Steps Join(std::initializer_list<Steps> parts) {
  Steps steps;
  for (const Steps& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

// Text repeated `times` times.
inline std::string Lines(int times, const std::string& line) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// The descriptor in "read err: <fd> <result>" depends on what the program
// inherited; tests compare it as "FD".
inline std::string MaskDescriptor(std::string text) {
  const std::string marker = "read err: ";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    at += marker.size();
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at) text.replace(at, end - at, "FD");
  }
  return text;
}

// Runs a routine in the probe program; options go before the routine.
inline sim::RunResult Probe(sim::Phone& phone, const std::vector<std::string>& routine,
                            const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"calibrix_probe"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.insert(args.end(), routine.begin(), routine.end());
  return phone.Run(args);
}

inline bool Logged(const sim::Phone& phone, int priority, const std::string& message) {
  for (const sim::LogEntry& entry : phone.Log())
    if (entry.priority == priority && entry.message == message) return true;
  return false;
}

// Removes the result poll's rounds ("pause 0.1") from the end of `steps`
// and returns how many there were.
inline int TakePollRounds(Steps* steps) {
  int rounds = 0;
  while (!steps->empty() && steps->back() == "pause 0.1") {
    steps->pop_back();
    ++rounds;
  }
  return rounds;
}

inline std::string Program(const std::string& name) { return sim::BuildDir() + "/bin/" + name; }

}  // namespace calibrix_test
