// The capture reader, with any text as a capture file. Invariants: only
// sim::CaptureError refuses a capture (any other exception escapes and is
// reported), naming the capture and a line; an accepted capture keeps every
// payload within its announced size, shows as one trace entry per record,
// reads back the same when written out again in the recorder's format, and
// becomes a scenario whose every line the drivers' parser takes.

#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>

#include "drivers/scenario.h"
#include "fuzz_check.h"
#include "sim/capture.h"

namespace {

// Writes a payload as its byte count, a space, and two lowercase hex digits per byte, so
// "\x01\xff" becomes "2 01ff"; an empty payload is written as "0 -". The three-byte pair buffer
// holds the two digits and snprintf's terminator.
std::string Bytes(const std::string& bytes) {
  if (bytes.empty()) return "0 -";
  std::string text = std::to_string(bytes.size()) + " ";
  char pair[3];
  for (char c : bytes) {
    snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    text += pair;
  }
  return text;
}

// The recorder's format, written again from the records.
std::string Written(const sim::Capture& capture) {
  // Rebuilds the header line from the parsed pid and program, so that parsing this text again must
  // give back the same two values.
  std::string text = "phonecapture 1 " + std::to_string(capture.pid) + " " + capture.program + "\n";
  for (const sim::CaptureRecord& r : capture.records) {
    text += std::to_string(r.nanoseconds);
    char number[16];
    // Every record line starts with its nanoseconds, then the kind's word and the path, then that
    // kind's fields in the order the parser reads them.
    switch (r.kind) {
      case sim::CaptureRecord::kOpen:
        text += " open " + r.path + " " + std::to_string(r.flags) + " " + std::to_string(r.result) + " " +
                std::to_string(r.error);
        break;
      case sim::CaptureRecord::kClose:
        text += " close " + r.path + " " + std::to_string(r.fd) + " " + std::to_string(r.result) + " " +
                std::to_string(r.error);
        break;
      case sim::CaptureRecord::kIoctl:
        // The ioctl number is written in hex with a 0x prefix, for example 0x4004 for 16388.
        snprintf(number, sizeof number, "0x%x", r.number);
        text += " ioctl " + r.path + " " + std::to_string(r.fd) + " " + number + " " + std::to_string(r.result) + " " +
                std::to_string(r.error) + " in " + Bytes(r.in) + " out " + Bytes(r.out) + " data_in " +
                Bytes(r.data_in) + " data_out " + Bytes(r.data_out);
        break;
      case sim::CaptureRecord::kRead:
      case sim::CaptureRecord::kWrite:
        text += std::string(r.kind == sim::CaptureRecord::kRead ? " read " : " write ") + r.path + " " +
                std::to_string(r.fd) + " " + std::to_string(r.count) + " " + std::to_string(r.result) + " " +
                std::to_string(r.error) + " " + Bytes(r.bytes);
        break;
      case sim::CaptureRecord::kPause: {
        // The pause, held in seconds, is rounded to whole nanoseconds and written with nine
        // decimals: 1.5 gives 1500000000 ns, printed as "1.500000000".
        const long long nanoseconds = static_cast<long long>(r.pause * 1e9 + 0.5);
        char length[48];
        snprintf(length, sizeof length, "%lld.%09lld", nanoseconds / 1000000000LL, nanoseconds % 1000000000LL);
        text += " pause " + r.path + " " + length;
        break;
      }
    }
    text += "\n";
  }
  return text;
}

// Compares two records field by field. The round trip below relies on it to tell whether a
// rewritten capture parsed back to the same records.
bool Same(const sim::CaptureRecord& a, const sim::CaptureRecord& b) {
  return a.kind == b.kind && a.nanoseconds == b.nanoseconds && a.path == b.path && a.fd == b.fd &&
         a.flags == b.flags && a.number == b.number && a.count == b.count && a.result == b.result &&
         a.error == b.error && a.in == b.in && a.out == b.out && a.data_in == b.data_in &&
         a.data_out == b.data_out && a.bytes == b.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input is the capture text. It is named "c" so that a refusal can be checked for the
  // "c:" prefix.
  const std::string text(reinterpret_cast<const char*>(data), size);
  sim::Capture capture;
  try {
    capture = sim::ParseCapture(text, "c");
  } catch (const sim::CaptureError& error) {
    FUZZ_CHECK(strncmp(error.what(), "c:", 2) == 0, "a refusal that names no line: %s", error.what());
    return 0;
  }
  for (const sim::CaptureRecord& r : capture.records) {
    // A parsed ioctl argument larger than 16383 bytes fails the run.
    FUZZ_CHECK(r.in.size() <= 16383 && r.out.size() <= 16383, "an argument of %zu/%zu bytes", r.in.size(),
               r.out.size());
    if (r.kind == sim::CaptureRecord::kRead || r.kind == sim::CaptureRecord::kWrite)
      FUZZ_CHECK(r.bytes.size() <= static_cast<size_t>(r.result > 0 ? r.result : 0) && r.result <= r.count,
                 "a transfer of %zu bytes, result %lld of %lld", r.bytes.size(), static_cast<long long>(r.result),
                 static_cast<long long>(r.count));
  }
  FUZZ_CHECK(sim::CaptureAsTrace(capture).size() == capture.records.size(), "trace entries and records differ");

  // This parse sits outside the try, so a CaptureError on text the reader has already accepted
  // escapes and is reported.
  const sim::Capture again = sim::ParseCapture(Written(capture), "again");
  FUZZ_CHECK(again.pid == capture.pid && again.program == capture.program &&
                 again.records.size() == capture.records.size(),
             "the capture does not read back");
  for (size_t i = 0; i < capture.records.size(); ++i)
    FUZZ_CHECK(Same(again.records[i], capture.records[i]), "record %zu does not read back", i);

  // Each line of the scenario replayed from this one capture must pass the drivers' line parser.
  // An invalid_argument thrown there becomes a check failure that quotes the line.
  const sim::Replay replay = sim::ReplayScenario({capture});
  std::istringstream lines(replay.scenario);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      sim::ParseScenarioLine(line);
    } catch (const std::invalid_argument& refused) {
      FUZZ_CHECK(false, "the replay wrote \"%s\", which the drivers refuse: %s", line.c_str(), refused.what());
    }
  }
  return 0;
}
