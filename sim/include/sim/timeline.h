#pragma once
// Trace entries as short texts, for tests that compare whole sequences:
//   "PROX_SET_POWER 1"    a driver request: its name, then its input when it has one
//   "PROX_READ_RAW"
//   "pause 0.100"         a pause: the length asked for, in seconds
//   "open /dev/als_ps"    an open() or close() of a node (Phone::TraceWithOpens)
//   "close /dev/als_ps"
//
//   EXPECT_EQ(sim::Timeline(phone.Trace()), (std::vector<std::string>{
//       "PROX_SET_POWER 1", "pause 0.100", "PROX_READ_RAW", "PROX_SET_POWER 0"}));
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

std::string Step(const TraceEntry& entry);
std::vector<std::string> Timeline(const std::vector<TraceEntry>& entries);

}  // namespace sim
