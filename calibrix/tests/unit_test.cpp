// Conversions, parsing and statistics of calibrix, run without a device.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>

#include "calibration_values.h"
#include "nvram_record.h"
#include "result.h"
#include "sample_decode.h"
#include "settings.h"
#include "statistics.h"

namespace {

// The words are hexadecimal: 3e8 is 1000, and fffffc18 taken as a 32-bit two's-complement value is
// −1000.
TEST(CalibrixTextSample, ParsesThreeHexWordsAsTwosComplement) {
  int32_t words[3] = {7, 7, 7};
  ASSERT_EQ(parse_text_sample("3e8 fffffc18 0", words), 3);
  EXPECT_EQ(words[0], 1000);
  EXPECT_EQ(words[1], -1000);
  EXPECT_EQ(words[2], 0);
}

// The return value counts the converted numbers, but the words change only when all three convert.
TEST(CalibrixTextSample, FewerThanThreeNumbersLeaveTheWordsAlone) {
  struct Case {
    const char* text;
    int converted;
  } cases[] = {{"3e8 10", 2}, {"zz", 0}, {"", 0}, {"1 2 x", 2}};
  for (const Case& c : cases) {
    int32_t words[3] = {7, 8, 9};
    EXPECT_EQ(parse_text_sample(c.text, words), c.converted) << c.text;
    EXPECT_EQ(words[0], 7) << c.text;
    EXPECT_EQ(words[1], 8) << c.text;
    EXPECT_EQ(words[2], 9) << c.text;
  }
}

// The shown state is the high half, except that 1 is shown as 5; the offset is the low half, so
// 0x123 gives 291.
TEST(CalibrixProxStateWord, HighHalfShownWithOneAsFiveLowHalfIsOffset) {
  struct Case {
    uint32_t word;
    uint32_t shown;
    uint32_t offset;
  } cases[] = {{0x00010123, 5, 291}, {0x00020000, 2, 0}, {0x0000ffff, 0, 65535},
               {0xffff0001, 65535, 1}, {0x00050007, 5, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(prox_state_shown(c.word), c.shown) << std::hex << c.word;
    EXPECT_EQ(prox_offset_of(c.word), c.offset) << std::hex << c.word;
  }
}

// Only the first six slots count. The mean of 10…60 is 35. The squared deviations sum to 1750, and
// √(1750 / 6) ≈ 17.078, which is the population standard deviation. variance stores its results in
// raw_data_avg and raw_variance.
TEST(CalibrixVariance, AverageTruncatedAndDeviation) {
  double samples[kSampleSlots] = {10, 20, 30, 40, 50, 60, 999, 999, 999, 999};
  variance(samples);
  EXPECT_EQ(raw_data_avg, 35);
  EXPECT_NEAR(raw_variance, 17.078, 0.001);
}

// 70000 − 65536 = 4464.
TEST(CalibrixVariance, AverageKeepsLow16BitsOfItsIntegerPart) {
  // Six samples averaging 70000.9: the integer part 70000 wraps to 4464.
  double samples[kSampleSlots] = {70000.9, 70000.9, 70000.9, 70000.9, 70000.9, 70000.9};
  variance(samples);
  EXPECT_EQ(raw_data_avg, 4464);
  EXPECT_NEAR(raw_variance, 0.0, 1e-6);
}

// −1.83 truncates toward zero to −1, which is stored in 16 bits.
TEST(CalibrixVariance, NegativeAverageTruncatesTowardZero) {
  double samples[kSampleSlots] = {-1, -2, -2, -2, -2, -2};  // avg -1.83
  variance(samples);
  EXPECT_EQ(raw_data_avg, 0xffff);  // -1 in 16 bits
}

// The sum of squares is rounded after each product on every compiler and
// target (contraction is off). A fused multiply-add there changes the
// deviation's last bit, and for the second series the logged "%f" as well.
TEST(CalibrixVariance, DeviationIsThePlainEvaluationToTheLastBit) {
  // The expected deviations are compared with exact equality and printed as hexfloats on failure;
  // the fused results in the comments differ in the last hex digit.
  struct Case {
    double samples[kSampleSlots];
    double deviation;
    const char* printed;
  } cases[] = {
      // fused: 0x1.7d9f4cf754635p-2
      {{0, 0, 0, 0, 0, 1}, 0x1.7d9f4cf754636p-2, "0.372678"},
      // fused: 0x1.5a9bd5f5ad96ap+13, printed 11091.479472
      {{39061, 39587, 17161, 53321, 46157, 41391}, 0x1.5a9bd5f5ad96bp+13, "11091.479473"},
  };
  for (const Case& c : cases) {
    variance(c.samples);
    EXPECT_EQ(raw_variance, c.deviation) << std::hexfloat << raw_variance;
    char printed[32];
    // "%f" prints six decimals, which is where the second series' fused result would differ.
    snprintf(printed, sizeof printed, "%f", raw_variance);
    EXPECT_STREQ(printed, c.printed);
  }
}

// A count is value × 65536 / 9.80665, rounded with halves away from zero, saturated at the int32
// limits, and 0 for NaN. For example, 1.0 gives 6682.8, which rounds to 6683.
TEST(CalibrixAccCounts, ValueToCountRoundsHalvesAwayFromZero) {
  struct Case {
    float value;
    int32_t count;
  } cases[] = {{9.80665f, 65536}, {1.0f, 6683},  {-1.0f, -6683},  {0.0f, 0},
               {-9.80665f, -65536}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(acc_count_from_value(c.value), c.count) << c.value;
  // 0.5 and -0.5 counts exactly: value = 0.5 * g / 65536.
  float half = 0.5f * 9.80665f / 65536.0f;
  EXPECT_EQ(acc_count_from_value(half), 1);
  EXPECT_EQ(acc_count_from_value(-half), -1);
}

TEST(CalibrixAccCounts, CountToValue) {
  EXPECT_NEAR(acc_value_from_count(65536), 9.80665f, 1e-5);
  // 6683 counts is about 1.00003, within the tolerance.
  EXPECT_NEAR(acc_value_from_count(6683), 1.0000f, 5e-5);
  EXPECT_NEAR(acc_value_from_count(-6683), -1.0000f, 5e-5);
  EXPECT_EQ(acc_value_from_count(0), 0.0f);
}

// The whole image or nothing: never more than the 12-byte buffers hold, and
// nothing at all from a record with less room than the image.
TEST(CalibrixCalibrationImage, WholeImageOrNothing) {
  struct Case {
    int rec_size, rec_num, bytes;
  } cases[] = {{12, 1, 12}, {4, 3, 12},  {64, 1, 12}, {12, 2, 12}, {6, 1, 0},          {11, 1, 0},
               {4, 2, 0},   {1, 11, 0},  {0, 1, 0},   {-4, 3, 0},  {0x40000000, 4, 12}, {-0x40000000, -4, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(calibration_image_bytes(c.rec_size, c.rec_num), c.bytes)
        << c.rec_size << " x " << c.rec_num;
}

// Each type letter maps to one property. 'p' uses mode 3 for the three-centimetre step, 's'
// ignores the mode, and unknown letters or modes give "".
TEST(CalibrixCalibrationProperty, ByLetterAndProximityStep) {
  struct Case {
    char type;
    int mode;
    const char* property;
  } cases[] = {
      {'g', 0, "persist.vendor.sensors_accel_calibrate"},
      {'l', 0, "persist.vendor.sensors_als_light_calibrate"},
      {'b', 0, "persist.vendor.sensors_als_blackbox_calibrate"},
      {'m', 0, "persist.vendor.sensors_mag_calibrate"},
      {'p', 0, "persist.vendor.sensors_prox_ct_calibrate"},
      {'p', 3, "persist.vendor.sensors_p_three_calibrate"},
      {'s', 0, "persist.vendor.sensors_sar_calibrate"},
      {'s', 3, "persist.vendor.sensors_sar_calibrate"},
      {'p', 5, ""},
      {'y', 0, ""},
      {'\0', 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(calibration_property(c.type, c.mode), c.property) << c.type << c.mode;
}

// The 5cm threshold is 0.4 × (3cm − ct) + ct computed in float and truncated to 16 bits. The delta
// is 3cm − ct wrapped to 16 bits; for example, 65535 and 0 give 39321 and a delta of 1.
TEST(CalibrixProximityValues, FiveCentimetreThresholdAndDelta) {
  struct Case {
    uint16_t ct, at_3cm, at_5cm, delta;
  } cases[] = {
      {100, 600, 300, 500},    // 0.4 x 500 + 100
      {600, 100, 400, 65036},  // 0.4 x -500 + 600; the delta wraps
      {101, 202, 141, 101},    // 141.4 truncated
      {0, 65535, 26214, 65535},
      {65535, 0, 39321, 1},
      {7, 7, 7, 0},
      // Just below 3000 (2999.99997) in exact arithmetic; float32 rounds it
      // up before the truncation, where a double evaluation would give 2999.
      {5000, 0, 3000, 60536},
      // 16384.2: 16384.1992 rounded step by step, 16384.2012 with a fused
      // multiply-add; the truncation is the same. Over all 2^32 inputs
      // contraction changes the float but never the threshold.
      {1, 40959, 16384, 40958},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prox_5cm_threshold(c.ct, c.at_3cm), c.at_5cm) << c.ct << " " << c.at_3cm;
    EXPECT_EQ(prox_delta(c.ct, c.at_3cm), c.delta) << c.ct << " " << c.at_3cm;
  }
}

// Leading blank space is skipped and anything after the number is ignored. The value keeps only 16
// bits, so −5 becomes 65531 and 70000 becomes 4464.
TEST(CalibrixProximityValues, CrosstalkTextKeepsSixteenBits) {
  struct Case {
    const char* text;
    uint16_t value;
  } cases[] = {{"100\n", 100}, {"40000\n", 40000}, {" 12 junk", 12}, {"-5", 65531},
               {"70000", 4464}, {"0\n", 0}};
  for (const Case& c : cases) {
    uint16_t value = 7;
    EXPECT_TRUE(parse_ct_text(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // With no number, the call returns false and leaves the value untouched.
  for (const char* text : {"", "\n", "abc", "-"}) {
    uint16_t value = 7;
    EXPECT_FALSE(parse_ct_text(text, &value)) << text;
    EXPECT_EQ(value, 7) << text;
  }
}

// The factor is 200000 divided by the average in integer arithmetic, with 0 for an average of 0.
// Only its low 16 bits are sent: 200000 − 3 × 65536 = 3392.
TEST(CalibrixLightFactor, TwoHundredThousandOverTheAverage) {
  struct Case {
    uint16_t average;
    uint32_t factor;
    uint16_t sent;
  } cases[] = {{200, 1000, 1000},     {2000, 100, 100},      {4, 50000, 50000},
               {1, 200000, 3392},     {2, 100000, 34464},    {3, 66666, 1130},
               {0, 0, 0},             {65535, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(light_factor(c.average), c.factor) << c.average;
    EXPECT_EQ(static_cast<uint16_t>(light_factor(c.average)), c.sent) << c.average;
  }
}

// stage0 is the low half, read as its value minus 0x10000 only above 0xf000 (0xff38 gives −200,
// 0xf000 stays 61440); stage1 is the high half as a signed 16-bit value.
TEST(CalibrixSarWord, LowHalfAboveF000IsNegativeHighHalfSigned) {
  struct Case {
    uint32_t word;
    int32_t stage0, stage1;
  } cases[] = {{0x0064ff38, -200, 100}, {0xffff0010, 16, -1}, {0x0000f000, 61440, 0},
               {0x0000f001, -4095, 0},  {0x00010002, 2, 1},   {0x8000ffff, -1, -32768},
               {0x7fff0000, 0, 32767}};
  for (const Case& c : cases) {
    EXPECT_EQ(sar_stage0(c.word), c.stage0) << std::hex << c.word;
    EXPECT_EQ(sar_stage1(c.word), c.stage1) << std::hex << c.word;
  }
}

// True when the first text starts with the second; an empty prefix matches anything.
TEST(CalibrixWords, BeginsWith) {
  EXPECT_TRUE(begins_with("measurement", "measure"));
  EXPECT_TRUE(begins_with("luxury", "lux"));
  EXPECT_FALSE(begins_with("measur", "measure"));
  EXPECT_FALSE(begins_with("", "lux"));
  EXPECT_TRUE(begins_with("anything", ""));
}

}  // namespace
