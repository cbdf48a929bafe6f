#pragma once
// Shared helpers of the calibrix tests on the simulated phone.
#include <sim/phone.h>
#include <sim/testing.h>
#include <sim/timeline.h>

#include <memory>
#include <string>
#include <vector>

namespace calibrix_test {

using Args = std::vector<std::string>;
using sim::Join;
using sim::Repeat;
using sim::Steps;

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

// calibrix's steps show what each read handed back: the samples are what
// the tool computes with.
inline const sim::CaseReading kReading = {.steps = {.outputs = true}, .mask_out = MaskDescriptor};

// The phone's trace as one line per step:
//   "pause 0.200", "PROX_SET_POWER 1", "PROX_READ_RAW -> 100",
//   "ACC_SET_POWER 1 = -1 errno 5" (a failed request).
inline Steps TraceSteps(const sim::Phone& phone) { return sim::Timeline(phone.Trace(), kReading.steps); }

// Runs one case on a fresh phone; the phone stays for further checks.
inline std::unique_ptr<sim::Phone> Check(const sim::PhoneCase& c) { return sim::RunOnFreshPhone(c, kReading); }

// calibrix -w <verb> -t <type> [more...]
inline Args Calibrix(const std::string& verb, const std::string& type, const Args& more = {}) {
  Args args = {"calibrix", "-w", verb, "-t", type};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The probe program running one routine; options go before the routine.
inline Args ProbeArgs(const Args& routine, const Args& options = {}) {
  Args args = {"calibrix_probe"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.insert(args.end(), routine.begin(), routine.end());
  return args;
}

inline sim::RunResult Probe(sim::Phone& phone, const Args& routine, const Args& options = {}) {
  return phone.Run(ProbeArgs(routine, options));
}

// Text repeated `times` times.
inline std::string Lines(int times, const std::string& line) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

inline bool Logged(const sim::Phone& phone, int priority, const std::string& message) {
  for (const sim::LogEntry& entry : phone.Log())
    if (entry.priority == priority && entry.message == message) return true;
  return false;
}

// Removes the result poll's rounds ("pause 0.100") from the end of `steps`
// and returns how many there were.
inline int TakePollRounds(Steps* steps) {
  int rounds = 0;
  while (!steps->empty() && steps->back() == "pause 0.100") {
    steps->pop_back();
    ++rounds;
  }
  return rounds;
}

inline std::string Program(const std::string& name) { return sim::BuildDir() + "/bin/" + name; }

}  // namespace calibrix_test
