/*
 * Holds the printf-style formats that libtarvo's device helpers, statistics, SAR, proximity, light
 * and dispatcher code pass to its output helpers, grouped by that code. Most error formats begin
 * "ERROR:%s: ", whose first argument is the reporting function's name. The arguments after it must
 * follow each format's conversions in order and type.
 */
#pragma once
// Every text libtarvo writes to standard output or the log. Stations and
// log readers match these byte for byte.

namespace tarvo_text {

// The library's lines go to the Android log under this tag.
inline constexpr char kLogTag[] = "sensor_cal";

// Device helpers
inline constexpr char kNodePathNull[] = "ERROR:%s: node path is NULL\n";
// Arguments: the function name, the node path, then the strerror text of the saved errno.
inline constexpr char kOpenFailed[] = "ERROR:%s: open file(%s) failed: %s\n";
inline constexpr char kIoctlFailed[] = "ERROR:%s: ioctl failed: %s\n";
inline constexpr char kCloseFailed[] = "ERROR:%s: close fd failed: %s\n";
// Sensor type and action both print as ints; actions other than 1 and 2 land here.
inline constexpr char kActionUnsupported[] =
    "ERROR:%s: input action unsupport, sensor type = %d, action = %d\n";
inline constexpr char kIoctlProcessFailed[] = "ERROR:%s: ioctl process failed\n";
inline constexpr char kRegisterUnsupported[] = "ERROR:%s: type : %d unsupport register access\n";
inline constexpr char kRegisterDataNull[] = "ERROR:%s: register data is NULL\n";
inline constexpr char kMeasureDataNull[] = "ERROR:%s: Sensor(%s) failed:input data is null\n";
// Takes the function name and the sensor type as an int.
inline constexpr char kUnsupportedRead[] =
    "ERROR:%s: type : %d node_path or unsupport get_raw_data\n";
inline constexpr char kReadIoctlFailed[] = "ERROR:%s: type : %d sensor_do_ioctl failed\n";
inline constexpr char kReadDataFailed[] = "ERROR:%s: Sensor(%s) read data failed\n";
inline constexpr char kSensorTypeUnknown[] = "ERROR:%s: unknown sensor type %d\n";
inline constexpr char kNanosleepFailed[] = "ERROR:%s: nanosleep\n";

// Statistics
inline constexpr char kVarianceStart[] = "Calculating variance and avg!\n";
inline constexpr char kVarianceNull[] = "ERROR:%s: input data contains NULL pointer\n";
inline constexpr char kVarianceBadCount[] = "ERROR:%s: sample count %d is negative\n";
inline constexpr char kRawData[] = "raw_data[%d] = %d\n";
inline constexpr char kAverage[] = "avg = %f\n";
// Prints one decimal place, so 12.345 prints as 12.3; the average above prints with six.
inline constexpr char kSpread[] = "raw_variance = %.1f\n";

// SAR operations
inline constexpr char kEnter[] = "Enter %s\n";
inline constexpr char kArgumentNull[] = "ERROR:%s: input data is NULL\n";
inline constexpr char kReadAction[] = "ERROR:%s: action = %d\n";
inline constexpr char kReadRegisterError[] = "ERROR:%s: read register error\n";
// Ends in "address:" with no conversion, so only the function name is consumed.
inline constexpr char kReadRegisterAddressError[] = "ERROR:%s: sensor_read_reg read error,address:\n";
// %#4x adds 0x inside a width of 4, so address 31 prints as 0x1f; %ld expects a long value.
inline constexpr char kReadSuccess[] = "read success, address = %#4x,reg_data= %ld\n";
// Uses plain %d for both values and has no line end, unlike the line above.
inline constexpr char kReadSuccessfully[] = "read successfully, address = %d, value = %d";
inline constexpr char kWriteRegisterError[] =
    "ERROR:%s: write register error ,address = %#4x, data = %ld\n";
inline constexpr char kWriteSuccess[] = "write success, address = %#4x, data = %ld\n";
inline constexpr char kDumpRegisterError[] = "ERROR:%s: dump regsister error = %d\n";
inline constexpr char kDumpFailed[] = "ERROR:%s: sar register dump failed\n";
// Same words as kDumpSuccess, without its line end.
inline constexpr char kDumpSuccessLine[] = "dump data success";
inline constexpr char kDumpSuccess[] = "dump data success\n";
// With the 0x prefix a nonzero address outgrows the width of 2, so address 5 prints as 0x5.
inline constexpr char kDumpValue[] = "address = %#2x, value = %#4x\t\n";
// Has no line end, like kCaliPowerOffFailed below.
inline constexpr char kCaliPowerFailed[] = "ERROR:%s: sensor_power_contorl failed, err = %d";
inline constexpr char kSucceed[] = "%s succeed\n";
inline constexpr char kKeepRunning[] = "Sensor(%s) is running, do not power off\n";
inline constexpr char kSensorIoctlFailed[] = "ERROR:%s: Sensor(%s) ioctl failed, err = %d\n";
inline constexpr char kCaliFailed[] = "ERROR:%s: Sensor(%s) cali failed\n";
inline constexpr char kCaliPowerOffFailed[] = "ERROR:%s: sensor_power_contorl failed";
inline constexpr char kSarPowerOnFailed[] = "ERROR:%s: Sensor(%s) power on failed\n";
inline constexpr char kSarReadFailed[] = "ERROR:%s: Sensor(sar) read data failed\n";
// %#8x pads to 8 columns, so 0x1234 prints as two spaces then 0x1234.
inline constexpr char kSarWords[] = "read data0 = %#8x, data1 = %#8x, data2 = %#8x\n";
// Two lines: stage 1's difference, CDC and base first, then stage 0's; six ints in all.
inline constexpr char kSarStages[] =
    "stg1 diff = %d, stg1 cdc = %d, stg1 base = %d\nstg0 diff = %d, stg0 cdc = %d, stg0 base = %d\n";

// Proximity and light measurement
inline constexpr char kPowerOnFailed[] = "ERROR:%s: Sensor(%s) power ON failed\n";
inline constexpr char kPowerOffFailed[] = "ERROR:%s: Sensor(%s) power OFF failed\n";
inline constexpr char kMeasureFailed[] = "ERROR:%s: Sensor(%s) sensor_measure failed\n";
inline constexpr char kProxVarianceFailed[] = "ERROR:%s: Calculate variance failed\n";
inline constexpr char kLightVarianceFailed[] = "ERROR:%s: Sensor(%s) calculate variance failed\n";
inline constexpr char kGetCalibrationFailed[] = "ERROR:%s: Sensor(%s) get calibration failed\n";
inline constexpr char kProxResult[] = "Success get prox sensor data = %lf\n";
inline constexpr char kLightRaw[] = "als_result = %lf, cali_data = %d\n";
// cali_data prints with %d in kLightRaw but %f here, so it must be passed as an int there and as a
// double here.
inline constexpr char kLightResult[] = "Success get light sensor value = %lf, cali_data = %f\n";

// Proximity calibration record
inline constexpr char kDeltaDeleted[] = "Delta file exist,delete delta file!\n";
inline constexpr char kDeltaMissing[] = "Delta file is not exist!\n";
inline constexpr char kCreate3cmFailed[] = "Fail to create 3cm tmp file!\n";
// kSave3cmFailedShown and kSave3cmFailedLogged word one failure two ways.
inline constexpr char kSave3cmFailedShown[] = "Fail to save offset_3cm temp file!\n";
inline constexpr char kSave3cmFailedLogged[] = "save offset_3cm temp file fail!\n";
inline constexpr char kSave3cmSuccess[] = "save offset_3cm temp file success!\n";
inline constexpr char k3cmResult[] = "Success Psensor 3cm calibrate value = %d\n";
inline constexpr char kWrongOrder[] =
    "Fail to calibrate,wrong oder,please run 3cm calibrate first!\n";
inline constexpr char k3cmExists[] = "3cm temp file exisit! go on!\n";
inline constexpr char kRead3cmFailed[] = "Fail to read 3cm tmp file!\n";
inline constexpr char k3cmRead[] = "3cm text to read = %d\n";
inline constexpr char kDifferenceTooSmall[] = "Fail because offset(3cm)-offset(ct) <= 1\n";
inline constexpr char kOffsetCt[] = "offset_ct = %d\n";
inline constexpr char kNvramWriteFailed[] = "Fail config_write_to_nv: %d\n";
// Begins with a space.
inline constexpr char kDelta[] = " delta = %d\n";
inline constexpr char kCreateDeltaFailed[] = "Fail to creat delta file!\n";
inline constexpr char kSaveDeltaFailed[] = "save delta file fail!\n";
inline constexpr char kSaveDeltaSuccess[] = "save delta file success!\n";
inline constexpr char kCtResult[] = "Success Psensor calibrate ct value = %d \n";
inline constexpr char kNvramOpen[] = "ERROR:%s: nvram open = %d\n";
inline constexpr char kNvramWrite[] = "ERROR:%s: nvram write = %d(%s)\n";
inline constexpr char kNvramRead[] = "ERROR:%s: nvram read = %d(%s)\n";
inline constexpr char kNvramReadValues[] = "nvram read: %d, %d, %d \n";

// Dispatcher
inline constexpr char kWordsNull[] = "ERROR:%s: operation or type = NULL\r\n";
// %lu needs an unsigned long, which is why the dispatcher casts func_len before passing it.
inline constexpr char kSearch[] = "Begain while(), operation = %s, type = %s, func_len = %lu \n";
inline constexpr char kFound[] = "get operate\n";
inline constexpr char kNotFound[] = "ERROR:%s: cannot find function\n";

}  // namespace tarvo_text
