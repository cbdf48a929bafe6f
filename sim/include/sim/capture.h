#pragma once
// Captures made on a phone by the recorder (phonecapture/README.md): what
// the drivers answered a program, read back, shown as the simulated phone's
// trace, and turned into a scenario that makes the simulated phone answer
// the same.
//
//   sim::Capture capture = sim::ReadCapture("1234.capture");
//   std::vector<sim::TraceEntry> entries = sim::CaptureAsTrace(capture);
//   sim::Replay replay = sim::ReplayScenario({capture});
//   phone.drivers().Script(replay.scenario);
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

// One call the recorder saw.
struct CaptureRecord {
  enum Kind { kOpen, kClose, kIoctl, kRead, kWrite, kPause };
  Kind kind = kOpen;
  int64_t nanoseconds = 0;   // monotonic clock of the phone
  std::string path;          // node or boot-mode file; pauses: the call ("nanosleep")
  int fd = -1;
  int flags = 0;             // open
  uint32_t number = 0;       // ioctl request number
  int64_t count = 0;         // read, write: bytes asked for
  int64_t result = 0;        // open: the descriptor
  int error = 0;             // errno of a failed call
  std::string in, out;       // ioctl: argument bytes before and after
  std::string data_in, data_out;  // ioctl: the data behind the argument's pointer
  std::string bytes;         // read: bytes read; write: bytes handed over
  double pause = 0;          // seconds asked for
};

struct Capture {
  std::string name;          // the file it came from
  int pid = 0;
  std::string program;
  std::vector<CaptureRecord> records;
};

// A capture that cannot be read: "<name>:<line>: <reason>".
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a capture's text; `name` names it in errors. Throws CaptureError
// for a truncated, corrupt or hostile one (wrong sizes, huge counts,
// unknown kinds), naming the line and the reason.
Capture ParseCapture(const std::string& text, const std::string& name);
// The same from a file; a file that cannot be read is a CaptureError too.
Capture ReadCapture(const std::string& path);

// The capture as the simulated phone's trace shows a run: requests by name
// with their payloads decoded the same way, reads and writes, opens and
// closes, pauses. A failed request shows no payload, as a failure the
// simulated phone plays shows none. Times count from the first record.
std::vector<TraceEntry> CaptureAsTrace(const Capture& capture);

// A scenario that makes a fresh simulated phone answer as the captures show
// (in the order given, which should be the order the processes ran in), and
// what the simulated phone cannot play, one line each.
struct Replay {
  std::string scenario;
  std::vector<std::string> unplayable;
};
Replay ReplayScenario(const std::vector<Capture>& captures);

}  // namespace sim
