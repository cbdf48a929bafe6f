/*
 * Holds every fixed text and printf-style format the library writes, grouped by the code that uses
 * it. Each is an inline constexpr char array, so every file that includes this header shares one
 * definition. The formats go to merlo_output's LogDebug and LogError, whose format attribute lets
 * the compiler check each call's arguments against these conversions. Changing a conversion here
 * means changing the matching call's arguments too.
 */
#pragma once
// Every text libmerlo writes, each defined once. Log lines carry the tag
// kLogTag; the few printed texts are marked.

namespace merlo_text {

// Write passes this as the tag of every log line; it is never used as a format.
inline constexpr char kLogTag[] = "sensor_cal";

// Light and proximity node.
inline constexpr char kOpenFailed[] = "Couldn't open als_ps (%s)";
// set_to_driver logs this with kCloseName and -1 after a failed clear, giving the line
// "alsps_close() -1".
inline constexpr char kCloseInvalid[] = "%s() %d\n";
inline constexpr char kCloseName[] = "alsps_close";
inline constexpr char kLightPowerFailed[] = "als mode control err (%s)\n";
inline constexpr char kProxPowerFailed[] = "psensor mode control err (%s)\n";
inline constexpr char kInvalidHandle[] = "invalid file handle!\n";
inline constexpr char kReadFailed[] = "read err: %d %d (%s)\n";

// Sample run and statistics.
inline constexpr char kRunOpenFailed[] = "open als_ps fail (%s)";
inline constexpr char kSetModeFailed[] = "set mode fail (%s)";
inline constexpr char kRunReadFailed[] = "read als_ps fail (%s)";
inline constexpr char kSample[] = "Read %c raw data[%d]: %d\n";
// perror adds ": " and the text of errno after it.
inline constexpr char kSleepFailed[] = "nanosleep";  // prefix on standard error
inline constexpr char kStatisticsStart[] = "Calculating variance and avg!\n";
inline constexpr char kStatisticsSample[] = "raw_data[%d] = %.1f\n";
inline constexpr char kStatisticsAverage[] = "avg = %f\n";
inline constexpr char kStatisticsInteger[] = "raw_data_avg = %d\n";
inline constexpr char kStatisticsSpread[] = "raw_variance = %.1f\n";

// Light calibration requests.
inline constexpr char kCaliOpenFailed[] = "Couldn't find or open file sensor (%s)";
// SendCalibration passes the ioctl result here, not errno.
inline constexpr char kSetCaliFailed[] = "enable cali err: %d\n";
// get_als_cali passes the descriptor it got, so the number is 0 or negative.
inline constexpr char kGetCaliInvalid[] = "invalid file handle: %d\n";
inline constexpr char kGetCaliFailed[] = "get_cali err: %d\n";

// Motion-sensor text read.
inline constexpr char kSensorOpenFailed[] = "open sensor failed = %s\n";
inline constexpr char kSensorInitFailed[] = "init %s sensor failed\n";
inline constexpr char kSensorReadFailed[] = "read %s sensor failed\n";
// Logged with the driver's hexadecimal text before conversion; kSensorValues logs the same buffer
// after ToDecimal.
inline constexpr char kSensorText[] = "read %s sensor data: %s 111111111111\n";
inline constexpr char kSensorValues[] = "read %s sensor data: %s\n";
inline constexpr char kSensorTextFormat[] = "%x %x %x";
// The rewritten text ends with its own line end, so kSensorValues lines end with two.
inline constexpr char kSensorValuesFormat[] = "%d,%d,%d\n";

// Proximity calibration.
inline constexpr char kProx3cmStart[] = "Psensor cali dist  3cm %d\n";
inline constexpr char kProxUncoverStart[] = "Psensor cali dist Uncover \n";
inline constexpr char kProxReadFailed[] = "Fail read p sensor data : %d\n";
inline constexpr char kSaveFailed[] = "Fail save to nv!\n";
inline constexpr char kSendFailed[] = "Fail send to driver!\n";
inline constexpr char kDeltaDeleted[] = "Delta file exist,delete delta file!\n";
inline constexpr char kDeltaMissing[] = "Delta file is not exist!\n";
inline constexpr char kCreate3cmFailed[] = "Fail to create 3cm tmp file!\n";
// PrintLine adds the line end, so the text has none.
inline constexpr char kSave3cmFailedPrinted[] = "Fail to save offset_3cm temp file!";  // standard output, one line
inline constexpr char kSave3cmFailed[] = "save offset_3cm temp file fail!\n";
inline constexpr char kSave3cmSuccess[] = "save offset_3cm temp file success!\n";
// The result lines for 3 cm, crosstalk and light go out through LogError even on success.
inline constexpr char k3cmResult[] = "Success Psensor 3cm calibrate value = %d\n";
// The 8000 must match kCrosstalkLimit in the proximity calibration.
inline constexpr char kCrosstalkTooHigh[] = "Fail to offset_ct > 8000!\n";
inline constexpr char kWrongOrder[] = "Fail to calibrate,wrong oder,please run 3cm calibrate first!\n";
inline constexpr char k3cmExists[] = "3cm temp file exisit! go on!\n";
inline constexpr char kRead3cmFailed[] = "Fail to read 3cm tmp file!\n";
inline constexpr char k3cmRead[] = "3cm text to read = %d\n";
// The 80 must match kMinimumDifference in the proximity calibration.
inline constexpr char kDifferenceTooSmall[] = "Fail because offset(3cm)-offset(ct) <= 80\n";
inline constexpr char kOffsetCt[] = "offset_ct = %d\n";
// Gets write_nvram's negative result.
inline constexpr char kNvramWriteFailed[] = "Fail config_write_to_nv: %d\n";
inline constexpr char kDelta[] = " delta = %d\n";
inline constexpr char kCreateDeltaFailed[] = "Fail to creat delta file!\n";
inline constexpr char kSaveDeltaFailed[] = "save delta file fail!\n";
inline constexpr char kSaveDeltaSuccess[] = "save delta file success!\n";
inline constexpr char kCtResult[] = "Success Psensor calibrate ct value = %d \n";

// Proximity NVRAM record.
inline constexpr char kNvramOpen[] = "nvram open = %d\n";
// Takes errno and then its strerror text.
inline constexpr char kNvramWrite[] = "nvram write = %d(%s)\n";
inline constexpr char kNvramReadError[] = "nvram read = %d(%s)\n";
// The three image words in record order: crosstalk, 3 cm, threshold.
inline constexpr char kNvramRead[] = "nvram read: %d, %d, %d \n";

// Threshold hand-over.
inline constexpr char kClearFailed[] = "alsps_set_cali fail!";
inline constexpr char kThresholdFailed[] = "alsps_set_threhold fail!";

// Light calibration.
inline constexpr char kBadSource[] = "Fail Lux calibrate, because lux source not good, return!\n";
inline constexpr char kBadSourceRetry[] = "Goto loop................\n";
// Logged each time the average is at or below kLowLightLimit, up to kRetryLimit times.
inline constexpr char kLowLightRetry[] = " I think the factor is too lager, goto lux_retry................\n";
inline constexpr char kLightRefused[] = "Fail to calibrate lsensor\n";
// Gets light_factor divided by 1000.
inline constexpr char kLightResult[] = "Success Light sensor calibrate factor = %.3f \n";
// Takes kMinimumAverage, kMaximumAverage and then the average.
inline constexpr char kLightOutOfRange[] = "Fail to calibrate lsensor lux is out of range(%d,%d)! lux = %d\n";
inline constexpr char kLightReadFailed[] = "Fail read light sensor data : %d\n";

}  // namespace merlo_text
