// libmerlo's logic without a device: statistics, the motion-sensor text, the
// light factor, and the calls' argument checks that stop before any device.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "light_calibration.h"
#include "merlo/merlo.h"
#include "module_state.h"
#include "sensor_text.h"
#include "statistics.h"

namespace {

struct StatisticsCase {
  double samples[6];
  double average;
  int32_t average_integer;
  double spread;
};

TEST(MerloStatistics, AverageTruncatedAndPopulationSpread) {
  const StatisticsCase cases[] = {
      {{400, 400, 400, 400, 400, 400}, 400, 400, 0},
      {{398, 402, 398, 402, 398, 402}, 400, 400, 2.0},
      {{1, 2, 2, 2, 2, 2}, 11.0 / 6, 1, std::sqrt(5.0 / 36)},
      {{-1, -2, -2, -2, -2, -2}, -11.0 / 6, -1, std::sqrt(5.0 / 36)},  // toward zero
      {{0, 100, 0, 100, 0, 100}, 50, 50, 50},
  };
  for (const auto& c : cases) {
    merlo_statistics::Summary s = merlo_statistics::Summarize(c.samples);
    EXPECT_DOUBLE_EQ(s.average, c.average);
    EXPECT_EQ(s.average_integer, c.average_integer);
    EXPECT_NEAR(s.spread, c.spread, 1e-12);
  }
}

// The spread is the step-by-step evaluation on every compiler and target
// (contraction is off); a fused multiply-add in the sum of squares changes
// its last bit for these series. At the light calibration's limit the
// samples are whole counts, so a spread of exactly 10 stays exact.
TEST(MerloStatistics, SpreadIsThePlainEvaluationToTheLastBit) {
  const struct {
    double samples[6];
    double spread;
  } cases[] = {
      {{0, 0, 0, 0, 0, 1}, 0x1.7d9f4cf754636p-2},                            // fused: ...635p-2
      {{39061, 39587, 17161, 53321, 46157, 41391}, 0x1.5a9bd5f5ad96bp+13},  // fused: ...96ap+13
      {{190, 210, 190, 210, 190, 210}, 10.0},
  };
  for (const auto& c : cases) {
    double spread = merlo_statistics::Summarize(c.samples).spread;
    EXPECT_EQ(spread, c.spread) << std::hexfloat << spread;
  }
}

TEST(MerloStatistics, TruncationSaturatesOutsideThe32BitRange) {
  EXPECT_EQ(merlo_statistics::TruncateToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(merlo_statistics::TruncateToInt32(4294967295.0), 2147483647);
  EXPECT_EQ(merlo_statistics::TruncateToInt32(-2147483648.5), -2147483647 - 1);
  EXPECT_EQ(merlo_statistics::TruncateToInt32(-1e300), -2147483647 - 1);
  EXPECT_EQ(merlo_statistics::TruncateToInt32(std::nan("")), 0);
}

TEST(MerloVariance, KeepsLow16BitsOfTheAverageAndIsRepeatable) {
  double samples[6] = {65536 + 300, 65536 + 300, 65536 + 300, 65536 + 302, 65536 + 302, 65536 + 302};
  variance(samples);
  EXPECT_EQ(get_ct_value(), 301);
  EXPECT_DOUBLE_EQ(merlo_state::raw_variance, 1.0);
  variance(samples);
  EXPECT_EQ(get_ct_value(), 301);
  EXPECT_DOUBLE_EQ(merlo_state::raw_variance, 1.0);
  // The samples are only read.
  EXPECT_EQ(samples[0], 65536 + 300);
}

TEST(MerloVariance, NullSamplesLeaveTheStatisticsAlone) {
  double samples[6] = {10, 10, 10, 10, 10, 10};
  variance(samples);
  variance(nullptr);
  EXPECT_EQ(get_ct_value(), 10);
}

TEST(MerloSensorText, HexadecimalTripleBecomesDecimal) {
  const struct {
    const char* text;
    const char* decimal;
  } cases[] = {
      {"1a 2b ff", "26,43,255\n"},
      {"10 20 30", "16,32,48\n"},
      {"fffffc18 0 3e8", "-1000,0,1000\n"},
      {"7 8", "7,8,0\n"},
      {"not numbers", "0,0,0\n"},
      {"", "0,0,0\n"},
  };
  for (const auto& c : cases) {
    char text[128];
    memset(text, 'x', sizeof text);
    strcpy(text, c.text);
    merlo_sensor_text::ToDecimal(text, sizeof text);
    EXPECT_STREQ(text, c.decimal) << c.text;
    // Only the new text and zeros are left: nothing of a longer old text.
    for (size_t i = strlen(c.decimal); i < strlen(c.text); ++i) EXPECT_EQ(text[i], '\0') << c.text;
  }
}

TEST(MerloSensorText, UnterminatedAnswerIsCutAtTheBuffer) {
  char text[128];
  memset(text, ' ', sizeof text);
  memcpy(text, "a b c", 5);
  text[127] = '9';
  merlo_sensor_text::ToDecimal(text, sizeof text);
  EXPECT_STREQ(text, "10,11,12\n");
}

TEST(MerloLightFactor, IntegerDivisionOfTheScale) {
  EXPECT_EQ(merlo_light::FactorFor(400), 500);
  EXPECT_EQ(merlo_light::FactorFor(50), 4000);
  EXPECT_EQ(merlo_light::FactorFor(500), 400);
  EXPECT_EQ(merlo_light::FactorFor(333), 600);
}

TEST(MerloArgumentChecks, RefusedBeforeAnyDevice) {
  uint32_t value = 5;
  EXPECT_EQ(alsps_data_read(0, &value, 'p'), -22);
  EXPECT_EQ(alsps_data_read(-1, &value, 'l'), -22);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(alsps_close(-1), -1);
  EXPECT_EQ(write_nvram(nullptr), -22);
  EXPECT_EQ(read_nvram(nullptr), -22);
  EXPECT_EQ(get_als_cali(nullptr), -22);
  EXPECT_EQ(openCalCloseSensor(nullptr, 0, 0), -1);
  // Other kinds are not the library's sensors: nothing to do.
  EXPECT_EQ(power_contorl(-1, 'g', 1), 0);
  EXPECT_EQ(Ps_save_to_nvram(300, 'l', 3), 0);
}

TEST(MerloSensorDelay, OutOfRangeIsRefusedNotWrapped) {
  EXPECT_EQ(sensor_delay(1000), EINVAL);
  EXPECT_EQ(sensor_delay(5000), EINVAL);
  EXPECT_EQ(sensor_delay(-1), EINVAL);
  EXPECT_EQ(sensor_delay(1), 0);
}

}  // namespace
