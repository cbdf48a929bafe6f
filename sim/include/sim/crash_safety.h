#pragma once
// A program killed (SIGKILL) at each of its writes to stored data in turn:
// NVRAM records and files under /mnt/vendor/nvcfg/. The phone's preload
// counts the writes and kills the program right before the chosen one, so
// after write n the earlier writes have happened and write n has not. Test
// code only (it uses GoogleTest).
//
//   sim::KilledRuns runs = sim::KillAtEachWrite(
//       [](sim::Phone& phone) { phone.WriteNvram(18, old_record); },
//       {"calibrix", "-w", "calibration", "-t", "p", "-m", "3cm"},
//       [](sim::Phone& phone, int write) { /* records whole? next run works? */ });
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

// Environment entries (RunOptions::env) that kill a program on `phone` right
// before its `write`-th write (from 1) to stored data.
std::vector<std::string> KillAtWrite(const Phone& phone, int write);

struct KilledRuns {
  int writes = 0;                // how many writes the whole run makes
  RunResult completed;           // the run that got past its last write
  std::unique_ptr<Phone> phone;  // and its phone
};

// For write = 1, 2, ...: a fresh phone made ready by `prepare`, `argv` run on
// it and killed at that write, then `after_kill` with the phone. Ends at the
// first run that is not killed. Fails the running test when a run is still
// killed at write `most`.
KilledRuns KillAtEachWrite(const std::function<void(Phone&)>& prepare, const std::vector<std::string>& argv,
                           const std::function<void(Phone&, int write)>& after_kill, int most = 32);

}  // namespace sim
