#pragma once
// Trace entries as short texts, for tests that compare whole sequences:
//   "PROX_SET_POWER 1"              a driver request: its name, then its input when it has one
//   "PROX_READ_RAW"
//   "ACC_SET_POWER = -1 errno 5"    a failed request: its result and errno follow
//   "PROX_READ_RAW -> 100"          with outputs shown: what the driver handed back
//   "pause 0.100"                   a pause: the length asked for, in seconds
//   "open /dev/als_ps"              an open() or close() of a node (Phone::TraceWithOpens)
//   "close /dev/als_ps"
//
//   EXPECT_EQ(sim::Timeline(phone.Trace()), (sim::Steps{
//       "PROX_SET_POWER 1", "pause 0.100", "PROX_READ_RAW", "PROX_SET_POWER 0"}));
//   sim::Timeline(phone.Trace("/dev/sar"), {.outputs = true});
//
// A failure is always shown: a timeline in which a refused request reads
// like one that went through would hide what the test is about.
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

using Steps = std::vector<std::string>;

struct TimelineOptions {
  bool outputs = false;  // " -> <out>" after a request whose driver handed something back
  bool pauses = true;    // pauses as steps of their own
};

std::string Step(const TraceEntry& entry, const TimelineOptions& options = {});
Steps Timeline(const std::vector<TraceEntry>& entries, const TimelineOptions& options = {});

}  // namespace sim
