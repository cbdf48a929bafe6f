/*
 * Checks at run time that HwmData's two views alias the same four slots, and that the request-code
 * helpers decode and rebuild the sensor driver numbers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "nvram/hwm_data.h"
#include "sensors/sensor_requests.h"

// The two views of HwmData share storage slot by slot.
TEST(HwmData, ViewsShareSlots) {
  HwmData data{};
  data.offset_ct = 100;
  data.offset_3cm = 600;
  data.offset_5cm = 300;
  EXPECT_EQ(data.slot[0], 0);
  EXPECT_EQ(data.slot[1], 100);
  EXPECT_EQ(data.slot[3], 300);
  data.y = 1.0f;
  int32_t bits;
  // Writing y reuses slot 1, so the slot must hold the float's bit pattern, not a converted
  // integer.
  std::memcpy(&bits, &data.y, sizeof bits);
  EXPECT_EQ(data.slot[1], bits);
}

TEST(RequestCodes, DecodeFields) {
  using namespace request_code;
  EXPECT_EQ(DirectionOf(SAR_REG_ACCESS), kReadWrite);
  EXPECT_EQ(SizeOf(SAR_GET_CALI), 12u);
  EXPECT_EQ(TypeOf(GYRO_START_STATIC_CALI), 0x86u);
  EXPECT_EQ(NumberOf(FACTORY_FLAG_SET), 0x80u);
  EXPECT_EQ(Make(kRead, 0x84, 0x04, 4), PROX_READ_RAW);
}
