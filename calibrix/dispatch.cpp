/*
 * Turns the parsed command line into a single branch. calibrix_main parses the options and walks
 * the verb table in order. For the first verb verb_is accepts, it runs the cell whose letter
 * equals sensor_type. factory is tested after the table and needs no letter. Each branch returns
 * the run's status directly, and every unmatched case prints a line and returns 0. The branches
 * defined here are the proximity config read-back, the calibration-file removals and the measure
 * wrappers; the others come from the included calibration modules.
 */
#include "dispatch.h"

#include <stdio.h>
#include <unistd.h>

#include <span>

#include "calibration_files.h"
#include "light_calibration.h"
#include "messages.h"
#include "motion_calibration.h"
#include "nvram_record.h"
#include "output.h"
#include "proximity_calibration.h"
#include "result.h"
#include "sampling.h"
#include "sar_gyro.h"
#include "settings.h"

namespace {

// One branch of a verb, chosen by the type letter.
struct TypeCell {
  char type;
  int (*run)();
};

// One row of the verb table: cells are searched in order, and the first cell whose letter matches
// is run.
struct VerbEntry {
  const char* word;
  const char* announcement;  // noted with the letter before the branch, or null
  std::span<const TypeCell> cells;
  bool unknown_type_line;  // "unknown type!" as a line rather than bare text
};

// --- getconfig

int getconfig_proximity() {
  HwmData data{};
  int result = read_nvram(&data);
  if (result != 0) {
    print_log_debug(kMsgFailConfigRead, result);
    return result;
  }
  // Delta is worked out here as 3 cm minus CT: a CT of 50 and a 3 cm value of 180 show a delta of
  // 130.
  print_log_debug(kMsgProxConfig, data.offset_ct, data.offset_3cm - data.offset_ct, data.offset_3cm);
  return 0;
}

// --- rmconfig

struct CaliFile {
  // A path and the two texts shown for it, each printed as a line.
  const char* path;
  const char* deleted;
  const char* missing;
};

// Deliberate: status 0 also when the removal fails; the line shown is the
// result.
int remove_cali_file(const CaliFile& file) {
  // Existence is checked first so the missing-file text can be shown; remove's result is ignored.
  if (access(file.path, F_OK) == 0) {
    remove(file.path);
    print_line_log_debug(file.deleted);
  } else {
    print_line_log_debug(file.missing);
  }
  return 0;
}

int rmconfig_accelerometer() {
  return remove_cali_file({kAccCaliFile, "Delete Gsensor cali file success!",
                           "Gsensor cali file not exisit!"});
}
int rmconfig_light() {
  return remove_cali_file({kAlsCaliFile, "Delete Lsensor cali file success!",
                           "Lsensor cali file not exisit!"});
}
int rmconfig_proximity() {
  return remove_cali_file({kPsCaliFile, "Delete Psensor cali file success!",
                           "Psensor cali file not exisit!"});
}

// --- measure

constexpr int kAlsPsMeasureIntervalMs = 100;

// Runs the series for the letter. A non-zero result is shown with the letter and becomes the
// status.
int measure_motion(int (*series)(char), char type) {
  int result = series(type);
  if (result != 0) {
    print_log_debug(kMsgFailReadData, type, result);
    return result;
  }
  return 0;
}

int measure_accelerometer() { return measure_motion(Get_gsensor_data, 'g'); }
int measure_magnetometer() { return measure_motion(Get_msensor_data, 'm'); }

// The station judges light and proximity by the values shown; the status
// stays 0.
int measure_alsps(char type, int raw) {
  // Samples are taken sample_count times, 100 ms apart.
  if (measure_data(type, raw, sample_count, kAlsPsMeasureIntervalMs) != 0)
    print_log_debug(kMsgFailMeasureAlsPs);
  return 0;
}

// Light is read raw unless light_word begins with "lux". Proximity is read raw unless its word's
// first character is 'p'.
int measure_light() { return measure_alsps('l', !begins_with(light_word, "lux")); }
int measure_proximity() { return measure_alsps('p', proximity_word[0] != 'p'); }

// --- factory

int factory() {
  // The flag is shown before the set and again on success. A non-zero result from set_factory_flag
  // becomes the status.
  print_log_debug(kMsgFactoryFlag, factory_flag);
  int result = set_factory_flag(factory_flag);
  if (result != 0) {
    print_line_log_debug(kMsgFactoryFlagFail);
    return result;
  }
  print_log_debug(kMsgFactoryFlagSuccess, factory_flag);
  return 0;
}

// No 'm' or 'y' cell here, so those letters reach the unknown-type text.
constexpr TypeCell kGetconfigCells[] = {{'g', getconfig_accelerometer},
                                        {'l', getconfig_light},
                                        {'p', getconfig_proximity},
                                        {'s', getconfig_sar}};
// Removal covers only 'g', 'l' and 'p'.
constexpr TypeCell kRmconfigCells[] = {
    {'g', rmconfig_accelerometer}, {'l', rmconfig_light}, {'p', rmconfig_proximity}};
constexpr TypeCell kMeasureCells[] = {{'g', measure_accelerometer},
                                      {'m', measure_magnetometer},
                                      {'l', measure_light},
                                      {'p', measure_proximity},
                                      {'s', measure_sar},
                                      {'y', measure_gyroscope}};
// 'b' runs the dark calibration, whose status is the dark average.
constexpr TypeCell kCalibrationCells[] = {
    {'g', calibrate_accelerometer}, {'m', calibrate_magnetometer}, {'l', calibrate_light},
    {'p', calibrate_proximity},     {'s', calibrate_sar},          {'b', calibrate_dark}};

// Order matters: the first verb whose word begins `verb` wins.
constexpr VerbEntry kVerbs[] = {
    {"getconfig", kMsgGetConfig, kGetconfigCells, false},
    {"rmconfig", kMsgRmConfig, kRmconfigCells, false},
    {"measure", nullptr, kMeasureCells, false},
    {"calibration", kMsgStartCalibration, kCalibrationCells, true},
};
// Tested only after the table, so a word the table accepts never reaches factory.
constexpr char kFactoryVerb[] = "factory";

int run_verb(const VerbEntry& entry) {
  // The announcement goes out before the search, so it appears for an unknown letter too.
  if (entry.announcement != nullptr) log_debug(entry.announcement, sensor_type);
  for (const TypeCell& cell : entry.cells)
    if (cell.type == sensor_type) return cell.run();
  // Only the calibration verb prints the unknown-type text as a line. The other verbs print it
  // bare, and both return 0.
  if (entry.unknown_type_line) print_line_log_debug(kMsgUnknownType);
  else print_log_debug("%s", kMsgUnknownType);
  return 0;
}

}  // namespace

// Deliberate: an unknown option, an unknown verb and an unknown type letter
// all end with status 0; stations read the lines, not the status.
int calibrix_main(int argc, char* argv[]) {
  // A non-zero result is shown with %c, as the option character.
  int unknown = parse_options(argc, argv);
  if (unknown != 0) {
    print_log_debug(kMsgUnknownOption, unknown);
    return 0;
  }
  for (const VerbEntry& entry : kVerbs)
    if (verb_is(entry.word)) return run_verb(entry);
  if (verb_is(kFactoryVerb)) return factory();
  print_line_log_debug(kMsgWrongArguments);
  return 0;
}
