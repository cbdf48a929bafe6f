#pragma once
// What a sim::Phone holds; shared by the files that implement its parts.
#include <memory>
#include <string>

#include "drivers/driver_set.h"
#include "phone_clock.h"
#include "sim/phone.h"

namespace sim {

struct Phone::Impl {
  std::string state_dir;
  bool owned = false;            // a temporary phone: removed at the end
  double time_scale = 1;
  double started = phone_clock_seconds();
  bool unknown_requests_expected = false;
  std::unique_ptr<DriverSet> drivers;
};

}  // namespace sim
