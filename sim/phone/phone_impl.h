#pragma once
// What a sim::Phone holds; shared by the files that implement its parts.
#include <memory>
#include <string>

#include "drivers/driver_set.h"
#include "phone_clock.h"
#include "state/state_lock.h"
#include "sim/phone.h"

namespace sim {

struct Phone::Impl {
  std::string state_dir;
  bool owned = false;            // a temporary phone: removed at the end
  double time_scale = 1;
  double started = phone_clock_seconds();
  bool unknown_requests_expected = false;
  std::unique_ptr<StateLock> lock;     // a kept phone's: no other drivers on its state meanwhile
  std::unique_ptr<DriverSet> drivers;  // none in a view of the state only

  // The drivers; std::logic_error for a view of the state only.
  DriverSet& driver_set() const;
};

// Hands `problem` to the problem reporter (sim/phone.h).
void ReportProblem(const std::string& problem);

}  // namespace sim
