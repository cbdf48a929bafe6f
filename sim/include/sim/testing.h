#pragma once
// What the deliverables' phone tests share: expected texts built printf-style,
// step lists, NVRAM records as words, the log as lines, and one case run on
// a fresh phone. Test code only (it uses GoogleTest).
//
//   const sim::PhoneCase cases[] = {
//       {.scenario = "fail ACC_SET_POWER errno 5",
//        .argv = {"calibrix", "-w", "measure", "-t", "g"},
//        .out = "...", .status = 255, .steps = sim::Steps{"ACC_SET_POWER = -1 errno 5"}},
//   };
//   for (const sim::PhoneCase& c : cases) sim::RunOnFreshPhone(c);
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/phone.h"
#include "sim/timeline.h"

namespace sim {

inline std::string FormatList(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int size = vsnprintf(nullptr, 0, format, args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// printf into a string, for expected texts that follow a deliverable's
// format string.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatList(format, args);
  va_end(args);
  return text;
}

// One line as LogLines gives it: "<priority> <message>", the message
// printf-style.
inline std::string LogLine(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline std::string LogLine(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = std::to_string(priority) + " " + FormatList(format, args);
  va_end(args);
  return text;
}

// `block` written out `times` times.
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

// An NVRAM record as 32-bit words (a trailing partial word is left out), and
// words as a record.
inline std::vector<int32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> words(bytes.size() / sizeof(int32_t));
  if (!words.empty()) memcpy(words.data(), bytes.data(), words.size() * sizeof(int32_t));
  return words;
}

inline std::vector<uint8_t> WordBytes(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * sizeof(int32_t));
  if (!bytes.empty()) memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// The entries one tag wrote to the phone's log, as "<priority> <message>".
inline std::vector<std::string> LogLines(const Phone& phone, const std::string& tag) {
  std::vector<std::string> lines;
  for (const LogEntry& entry : phone.Log())
    if (entry.tag == tag) lines.push_back(std::to_string(entry.priority) + " " + entry.message);
  return lines;
}

// One run of a program on a fresh phone and what it must give.
struct PhoneCase {
  std::string label{};                      // names the case; else its argv and scenario do
  std::function<void(Phone&)> prepare{};    // files, properties, NVRAM before the run
  std::string scenario{};                   // driver script, "" for none
  std::vector<std::string> argv{};
  std::string out{};                        // the whole standard output
  std::optional<std::string> err{};         // the whole standard error, when checked
  int status = 0;
  std::optional<Steps> steps{};             // the whole timeline, when checked
};

// How a family of cases reads its runs.
struct CaseReading {
  TimelineOptions steps{};
  // Rewrites what differs between runs by nature (descriptor numbers,
  // addresses) before the output is compared.
  std::function<std::string(const std::string&)> mask_out{};
};

// A prepare step that sets system properties, in order.
inline std::function<void(Phone&)> WithProperties(
    const std::vector<std::pair<std::string, std::string>>& properties) {
  return [properties](Phone& phone) {
    for (const auto& [key, value] : properties) phone.SetProperty(key, value);
  };
}

inline std::string Describe(const PhoneCase& c) {
  if (!c.label.empty()) return c.label;
  std::string text;
  for (const std::string& arg : c.argv) text += (text.empty() ? "" : " ") + arg;
  if (!c.scenario.empty()) text += " | " + c.scenario;
  return text;
}

// Runs the case on a fresh phone and compares output, status and, when the
// case gives them, standard error and the steps. Returns the phone for the
// checks only some cases make.
inline std::unique_ptr<Phone> RunOnFreshPhone(const PhoneCase& c, const CaseReading& reading = {}) {
  SCOPED_TRACE(Describe(c));
  auto phone = std::make_unique<Phone>();
  if (c.prepare) c.prepare(*phone);
  if (!c.scenario.empty()) phone->drivers().Script(c.scenario);
  const RunResult run = phone->Run(c.argv);
  EXPECT_EQ(reading.mask_out ? reading.mask_out(run.out) : run.out, c.out);
  if (c.err) {
    EXPECT_EQ(run.err, *c.err);
  }
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.steps) {
    EXPECT_EQ(Timeline(phone->Trace(), reading.steps), *c.steps);
  }
  return phone;
}

}  // namespace sim
