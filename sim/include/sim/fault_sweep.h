#pragma once
// A fault sweep: one run learnt on a fresh phone, then repeated on a fresh
// phone once per fault, and checked each time for no crash (a signal or a
// sanitizer report), no hang (killed past a generous limit) and no success
// verdict unless the run's table names the fault as one after which success
// is right. Test code only (it uses GoogleTest).
//
// The faults: each driver request of the learnt run fails (errno EIO) at its
// first occurrence, at its last and every time, named "<REQUEST> first",
// "<REQUEST> last", "<REQUEST> always" ("last" is left out for a request made
// once); each NVRAM record the run wrote (created or changed) gets each
// failure rule in turn, named as the rule: deny, unreadable, unwritable,
// short, size 0, size 1, size 65536 (more than any caller's buffer), count 0
// ("18 unwritable", "61 size 0"); "backup fail" when the run backed NVRAM up.
//
//   sim::SweptRun run = {.label = "calibration p 3cm",
//                        .prepare = WriteCrosstalkFile,
//                        .argv = {"calibrix", "-w", "calibration", "-t", "p", "-m", "3cm"},
//                        .succeeded = PrintsPass,
//                        .exceptions = {{"backup fail", "a failed backup counts as success"}}};
//   sim::SweepFaults(run);
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

// A fault after which the run reports success, and why, in one line.
struct SweepException {
  std::string fault;
  std::string reason;
  // False where either verdict is right, as while another change that
  // refuses the fault is on its way.
  bool success_required = true;
};

struct SweptRun {
  std::string label;
  std::function<void(Phone&)> prepare{};   // files, properties, NVRAM before each run
  std::string scenario{};                   // driver script of every run
  std::vector<std::string> argv{};
  std::function<bool(const RunResult&)> succeeded{};   // the run's success verdict
  std::vector<std::string> extra_nvram_rules{};        // swept besides the usual ones
  std::vector<SweepException> exceptions{};
  // Further checks of each faulted run, on its phone.
  std::function<void(const Phone&, const RunResult&, const std::string& fault)> check{};
};

// Test parameters show by their label.
inline void PrintTo(const SweptRun& run, std::ostream* out) { *out << run.label; }

// Fails the running test for each fault that crashed, hung or reported an
// unexplained success, each required success that did not come, and each
// exception that names no fault of the run.
void SweepFaults(const SweptRun& run);

}  // namespace sim
