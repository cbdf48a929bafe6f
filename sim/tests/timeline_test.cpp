#include <gtest/gtest.h>

#include "sim/timeline.h"

namespace {

sim::TraceEntry Entry(const char* node, const char* request, const char* in = "", double pause = 0) {
  sim::TraceEntry entry;
  entry.node = node;
  entry.request = request;
  entry.in = in;
  entry.out = "ignored";
  entry.pause = pause;
  return entry;
}

TEST(Timeline, OneTextPerEntryInOrder) {
  const std::vector<sim::TraceEntry> entries = {
      Entry("/dev/als_ps", "open"),
      Entry("/dev/als_ps", "PROX_SET_POWER", "1"),
      Entry("pause", "nanosleep", "", 0.1),
      Entry("/dev/als_ps", "PROX_READ_RAW"),
      Entry("pause", "usleep", "", 1.0 / 3),
      Entry("/dev/irtx", "write", "1,2"),
      Entry("/dev/als_ps", "close"),
  };
  EXPECT_EQ(sim::Timeline(entries),
            (std::vector<std::string>{"open /dev/als_ps", "PROX_SET_POWER 1", "pause 0.100", "PROX_READ_RAW",
                                      "pause 0.333", "write 1,2", "close /dev/als_ps"}));
  EXPECT_TRUE(sim::Timeline({}).empty());
}

}  // namespace
