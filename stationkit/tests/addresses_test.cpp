// Bluetooth and Wi-Fi address records on the simulated phone.
#include <string>
#include <vector>

#include "phone_fixture.h"

namespace {

using namespace stationkit_test;

using StationkitAddresses = StationPhone;

TEST_F(StationkitAddresses, StoreChangesOnlyTheAddressAndReadsBackLowercase) {
  struct Case {
    const char* set;
    const char* get;
    int lid;
    size_t position;
    Bytes record;
  };
  const Case cases[] = {
      {"btmac", "getbtmac", 1, 0, Pattern(64, 0x11)},
      {"wifimac", "getwifimac", 55, 4, Pattern(512, 0x22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(Run({"station", c.set, "0A1b2C3d4E5f"}), "PASS\n");
    EXPECT_EQ(phone_.ReadNvram(c.lid),
              With(c.record, c.position, {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}));
    EXPECT_EQ(Run({c.get}), "0a1b2c3d4e5f\n");

    EXPECT_EQ(Run({"station", c.set, "G55GA1ffFF00"}), "PASS\n");
    EXPECT_EQ(Run({c.get}), "5000a1ffff00\n");
  }
  // The product-information record is not involved.
  EXPECT_EQ(phone_.ReadNvram(61), KnownProductRecord());
}

TEST_F(StationkitAddresses, LogsTheWriteAndItsResult) {
  Run({"station", "btmac", "0A1b2C3d4E5f"});
  std::vector<std::string> messages;
  for (const sim::LogEntry& entry : phone_.Log()) messages.push_back(entry.message);
  const std::vector<std::string> tail = {"stationkit   read_write_Nv wirte result 64 !!!\n",
                                         "stationkit  read_write_Nv pass!!!\n"};
  ASSERT_GE(messages.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()), tail);
}

}  // namespace
