// The exported factor, statistics and word matching, checked without a device.
// (What the sensor table does, its nodes and requests, the phone tests show.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dispatcher.h"
#include "libtarvo/tarvo.h"

namespace {

TEST(TarvoSensorTable, ExportedFactorStartsAtPointFourFive) { EXPECT_FLOAT_EQ(factor, 0.45f); }

TEST(TarvoVariance, AverageAndPopulationSpread) {
  int samples[] = {2, 4, 4, 4, 5, 5, 7, 9};
  double average = 0, spread = 0;
  ASSERT_EQ(variance(samples, 8, &average, &spread), 0);
  EXPECT_DOUBLE_EQ(average, 5.0);
  EXPECT_DOUBLE_EQ(spread, 2.0);  // population, not sample, deviation

  int negative[] = {-100, 100};
  ASSERT_EQ(variance(negative, 2, &average, &spread), 0);
  EXPECT_DOUBLE_EQ(average, 0.0);
  EXPECT_DOUBLE_EQ(spread, 100.0);
}

// The spread handed to the caller is the step-by-step evaluation on every
// compiler and target (contraction is off); a fused multiply-add in the sum
// of squares changes its last bit for these series.
TEST(TarvoVariance, SpreadIsThePlainEvaluationToTheLastBit) {
  struct Case {
    int samples[6];
    double spread;
  } cases[] = {
      {{0, 0, 0, 0, 0, 1}, 0x1.7d9f4cf754636p-2},                            // fused: ...635p-2
      {{39061, 39587, 17161, 53321, 46157, 41391}, 0x1.5a9bd5f5ad96bp+13},  // fused: ...96ap+13
  };
  for (Case& c : cases) {
    double average = 0, spread = 0;
    ASSERT_EQ(variance(c.samples, 6, &average, &spread), 0);
    EXPECT_EQ(spread, c.spread) << std::hexfloat << spread;
  }
}

TEST(TarvoVariance, EachOutputOnlyWhenGiven) {
  int samples[] = {1, 3};
  double spread = -1;
  ASSERT_EQ(variance(samples, 2, nullptr, &spread), 0);
  EXPECT_DOUBLE_EQ(spread, 1.0);
  double average = -1;
  ASSERT_EQ(variance(samples, 2, &average, nullptr), 0);
  EXPECT_DOUBLE_EQ(average, 2.0);
}

TEST(TarvoVariance, NoSamplesGivesNotANumber) {
  int samples[] = {7};
  double average = 0, spread = 0;
  ASSERT_EQ(variance(samples, 0, &average, &spread), 0);
  EXPECT_TRUE(std::isnan(average));
  EXPECT_TRUE(std::isnan(spread));
}

TEST(TarvoVariance, RefusesMissingSamplesAndNegativeCount) {
  double average = 42, spread = 42;
  EXPECT_EQ(variance(nullptr, 3, &average, &spread), -2);
  int samples[] = {1};
  EXPECT_EQ(variance(samples, -1, &average, &spread), -2);
  EXPECT_EQ(average, 42);
  EXPECT_EQ(spread, 42);
}

TEST(TarvoOperations, MissingRecordsAreRefusedBeforeAnyDeviceAccess) {
  int (*const operations[])(void*) = {sar_read_reg, sar_write_reg, sar_dump, sar_cali};
  for (auto operation : operations) EXPECT_EQ(operation(nullptr), -2);
  EXPECT_EQ(execute_cmd("dump", "sar", nullptr), -2);
  EXPECT_EQ(read_nvram(nullptr), -2);
  EXPECT_EQ(write_nvram(nullptr), -2);
  EXPECT_EQ(sensor_close(0), -1);
  EXPECT_EQ(sensor_close(-5), -1);
}

TEST(TarvoDispatcher, TableRowsInOrder) {
  const char* rows[][2] = {{"measure", "prox"},     {"measure", "light"},
                           {"calibration", "prox"}, {"calibration", "light"},
                           {"calibration", "sar"},  {"calibrate", "sar"},
                           {"measure", "sar"},      {"dump", "sar"},
                           {"read", "sar"},         {"write", "sar"}};
  ASSERT_EQ(func_len, 10u);
  for (size_t i = 0; i < func_len; ++i) {
    EXPECT_STREQ(func_table[i].operation, rows[i][0]) << i;
    EXPECT_STREQ(func_table[i].type, rows[i][1]) << i;
  }
  int (*const functions[])(void*) = {psensor_measure, lsensor_measure, psensor_cali,
                                     lsensor_cali,    sar_cali,        sar_cali,
                                     sar_measure,     sar_dump,        sar_read_reg,
                                     sar_write_reg};
  for (size_t i = 0; i < func_len; ++i) EXPECT_EQ(func_table[i].function, functions[i]) << i;
}

TEST(TarvoDispatcher, WordsSelectByLeadingPart) {
  struct Case {
    const char* operation;
    const char* type;
    int row;  // index from 0; -1 none
  };
  const Case cases[] = {
      {"measure", "prox", 0},
      {"measure", "light", 1},
      {"measure", "sar", 6},
      {"cal", "sar", 4},          // leading part of "calibration" comes first
      {"calibrate", "sar", 5},    // not a leading part of "calibration"
      {"calibration", "l", 3},
      {"", "", 0},                // empty words match every row
      {"", "sar", 4},
      {"d", "", 7},
      {"measures", "prox", -1},   // longer than the table word
      {"measure", "proxy", -1},
      {"measure", "accel", -1},
      {"Measure", "prox", -1},
      {"write", "sar", 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindFunctionRow(c.operation, c.type), c.row) << c.operation << "/" << c.type;
}

TEST(TarvoDispatcher, NullWordsAndUnknownWordsAreRefused) {
  int dummy = 0;
  EXPECT_EQ(execute_cmd(nullptr, "prox", &dummy), -2);
  EXPECT_EQ(execute_cmd("measure", nullptr, &dummy), -2);
  EXPECT_EQ(execute_cmd("measure", "accel", &dummy), -2);
}

TEST(TarvoDispatcher, CalibrationOfProxAndLightNeedsNoDevice) {
  EXPECT_EQ(execute_cmd("calibration", "prox", nullptr), 0);
  EXPECT_EQ(execute_cmd("calibration", "light", nullptr), 0);
}

}  // namespace
