// Which nodes a run opens and closes: one operation per open, except where
// a node is deliberately left open until the process ends.
#include <gtest/gtest.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

// "open /dev/als_ps", "close /dev/als_ps", ... in the program's order.
Steps OpensAndCloses(const sim::Phone& phone) {
  // Keeps only the open and close entries of the trace that includes opens, in the order the
  // program made them.
  std::vector<sim::TraceEntry> entries;
  for (const sim::TraceEntry& e : phone.TraceWithOpens())
    if (e.request == "open" || e.request == "close") entries.push_back(e);
  return sim::Timeline(entries);
}

// A node with no close in its expected list stays open until the process ends. Calibration -t l
// opens and closes als_ps twice, once per operation.
TEST(CalibrixNodes, ClosedAfterEachOperationUnlessLeftOpenOnPurpose) {
  const Steps als_ps = {"open /dev/als_ps", "close /dev/als_ps"};
  // args follow the program name, an empty scenario leaves the drivers unscripted, and expected is
  // the whole open-and-close sequence.
  struct Case {
    std::vector<std::string> args;
    std::string scenario;
    Steps expected;
  } cases[] = {
      {{"-w", "measure", "-t", "p"}, "", als_ps},
      {{"-w", "measure", "-t", "m"}, "", {"open /dev/msensor", "close /dev/msensor"}},
      {{"-w", "measure", "-t", "s"}, "", {"open /dev/sar", "close /dev/sar"}},
      {{"-w", "measure", "-t", "y"}, "", {"open /dev/gyroscope"}},
      {{"-w", "getconfig", "-t", "l"}, "", als_ps},
      {{"-w", "getconfig", "-t", "g"}, "", {"open /dev/gsensor"}},
      {{"-w", "getconfig", "-t", "s"}, "", {"open /dev/sar"}},
      {{"-w", "calibration", "-t", "l"}, "", Join({als_ps, als_ps})},
      {{"-w", "calibration", "-t", "g"}, "", {"open /dev/gsensor"}},
      {{"-w", "calibration", "-t", "s"}, "", {"open /dev/sar"}},
      {{"-w", "factory"}, "", als_ps},
      // Failures: closed where the routine gives up, open where the sensor
      // could not be switched off or on.
      {{"-w", "measure", "-t", "p"}, "fail PROX_SET_POWER errno 5", als_ps},
      {{"-w", "measure", "-t", "p"}, "fail PROX_READ_RAW errno 5", als_ps},
      {{"-w", "measure", "-t", "p"}, "fail PROX_SET_POWER errno 5 after 1", {"open /dev/als_ps"}},
      {{"-w", "measure", "-t", "g"}, "fail ACC_SET_POWER errno 5", {"open /dev/gsensor"}},
      {{"-w", "calibration", "-t", "l"}, "fail LIGHT_READ_RAW errno 5", als_ps},
      {{"-w", "calibration", "-t", "g"}, "fail ACC_START_STATIC_CALI errno 5",
       {"open /dev/gsensor", "close /dev/gsensor"}},
      {{"-w", "calibration", "-t", "s"}, "fail SAR_CALIBRATE errno 5",
       {"open /dev/sar", "close /dev/sar"}},
      {{"-w", "calibration", "-t", "s"}, "fail SAR_SET_POWER errno 5",
       {"open /dev/sar", "close /dev/sar"}},
      {{"-w", "getconfig", "-t", "s"}, "fail SAR_GET_CALI errno 5",
       {"open /dev/sar", "close /dev/sar"}},
      {{"-w", "getconfig", "-t", "s"}, "fail SAR_SET_POWER errno 5", {"open /dev/sar"}},
      {{"-w", "measure", "-t", "y"}, "fail GYRO_READ errno 5",
       {"open /dev/gyroscope", "close /dev/gyroscope"}},
  };
  // Each case gets a fresh phone, so no open from an earlier run shows in its trace.
  for (const Case& c : cases) {
    sim::Phone phone;
    if (!c.scenario.empty()) phone.drivers().Script(c.scenario);
    std::vector<std::string> args = {"calibrix"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    phone.Run(args);
    // The label carries the arguments and the scenario, since the loop has no other way to say
    // which case failed.
    std::string label = ::testing::PrintToString(c.args) + " " + c.scenario;
    EXPECT_EQ(OpensAndCloses(phone), c.expected) << label;
  }
}

}  // namespace
}  // namespace calibrix_test
