// A store killed at each of its writes to NVRAM: the product-information
// record is the old one or the new one, never a mix, the other records stay
// as they were, and the next store goes through (the killed process's lock
// went with it).
#include <gtest/gtest.h>

#include <string>

#include "phone_fixture.h"
#include "sim/crash_safety.h"
#include "sim/phone.h"

namespace {

using namespace stationkit_test;

TEST(StationkitCrashSafety, KilledStoreLeavesAWholeRecordAndTheNextStorePasses) {
  const std::vector<std::string> store = {"stationkit", "s", "phonesn", "PSN-42"};
  const Bytes before = KnownProductRecord();
  const Bytes after = With(before, 25, Text("PSN-42" + std::string(18, '\0')));
  auto others_unchanged = [](const sim::Phone& phone) {
    EXPECT_EQ(phone.ReadNvram(1), Pattern(64, 0x11));
    EXPECT_EQ(phone.ReadNvram(55), Pattern(512, 0x22));
  };
  const sim::KilledRuns runs = sim::KillAtEachWrite(
      WriteKnownRecords, store, [&](sim::Phone& phone, int) {
        // One write of the whole record: killed before it, nothing changed.
        EXPECT_EQ(phone.ReadNvram(61), before);
        others_unchanged(phone);
        EXPECT_EQ(phone.Run(store).out, "PASS\n");
        EXPECT_EQ(phone.ReadNvram(61), after);
      });
  EXPECT_EQ(runs.writes, 1);
  EXPECT_EQ(runs.completed.out, "PASS\n");
  if (runs.phone) {
    EXPECT_EQ(runs.phone->ReadNvram(61), after);
    others_unchanged(*runs.phone);
  }
}

}  // namespace
