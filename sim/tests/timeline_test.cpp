/*
 * Checks how Timeline turns trace entries into one text step each, in order, and how Step formats
 * a single entry. An open or close reads as the verb then the node, a request as its name then its
 * input, a failure as "= result errno n", a pause as seconds to three places; options add the
 * output after "->" and can leave pauses out.
 */
#include "sim/timeline.h"

#include <gtest/gtest.h>

namespace {

sim::TraceEntry Entry(const char* node, const char* request, const char* in = "", const char* out = "",
                      int result = 0, int error = 0) {
  sim::TraceEntry entry;
  entry.node = node;
  entry.request = request;
  entry.in = in;
  entry.out = out;
  entry.result = result;
  entry.error = error;
  return entry;
}

sim::TraceEntry Pause(double seconds) {
  sim::TraceEntry entry = Entry("pause", "nanosleep");
  entry.pause = seconds;
  return entry;
}

// A write with result 8 and no errno shows that such a result stays out of the text.
const std::vector<sim::TraceEntry> kEntries = {
    Entry("/dev/als_ps", "open"),
    Entry("/dev/als_ps", "PROX_SET_POWER", "1"),
    Pause(0.1),
    Entry("/dev/als_ps", "PROX_READ_RAW", "", "100"),
    Pause(1.0 / 3),
    Entry("/dev/gsensor", "ACC_SET_POWER", "", "", -1, 5),
    Entry("/dev/sar", "SAR_CALIBRATE", "", "", -3, 22),
    Entry("/dev/irtx", "write", "1,2", "", 8),
    Entry("/dev/als_ps", "close"),
};

// One third of a second prints as "pause 0.333".
TEST(Timeline, OneTextPerEntryInOrder) {
  EXPECT_EQ(sim::Timeline(kEntries),
            (sim::Steps{"open /dev/als_ps", "PROX_SET_POWER 1", "pause 0.100", "PROX_READ_RAW",
                        "pause 0.333", "ACC_SET_POWER = -1 errno 5", "SAR_CALIBRATE = -3 errno 22",
                        "write 1,2", "close /dev/als_ps"}));
  EXPECT_TRUE(sim::Timeline({}).empty());
}

TEST(Timeline, OptionsShowOutputsAndLeaveOutPauses) {
  EXPECT_EQ(sim::Timeline(kEntries, {.outputs = true, .pauses = false}),
            (sim::Steps{"open /dev/als_ps", "PROX_SET_POWER 1", "PROX_READ_RAW -> 100",
                        "ACC_SET_POWER = -1 errno 5", "SAR_CALIBRATE = -3 errno 22", "write 1,2",
                        "close /dev/als_ps"}));
  EXPECT_EQ(sim::Step(Entry("/dev/gsensor", "ACC_SET_POWER", "1", "0", -1, 16), {.outputs = true}),
            "ACC_SET_POWER 1 -> 0 = -1 errno 16");
}

}  // namespace
