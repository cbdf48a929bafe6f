/*
 * Holds every format and fixed text as a constexpr char array, grouped by the layer that prints
 * it, so call sites pass a name instead of a literal. A format with conversions takes its
 * arguments in the order its specifiers appear, and each caller must match them in count and type.
 * kMsgRawReadErr, for example, takes the routine name, the descriptor, the request result and the
 * error text. Some texts end in a newline and some do not. The helper a caller picks does not
 * follow from that.
 */
#pragma once
// Texts calibrix prints and logs. Stations compare them byte for byte, so
// every odd spelling and blank is part of the text.

// Device layer.
inline constexpr char kMsgAlsPsOpenFailed[] = "%s: Couldn't open als_ps (%s)";
// Logged by alsps_open once the node is open; takes no arguments.
inline constexpr char kMsgAlsPsOpened[] = "psensor open finish!\n";
// Routine name, then error text, in the order open_node passes them; the same holds for the
// msensor text.
inline constexpr char kMsgGsensorOpenFailed[] = "%s: Couldn't open gsensor (%s)";
inline constexpr char kMsgMsensorOpenFailed[] = "%s: Couldn't open msensor (%s)";
// Takes the routine name twice, then the negative descriptor, as close_node passes them.
inline constexpr char kMsgCloseInvalid[] = "%s: %s() %d\n";
// Routine name and error text, from switch_power.
inline constexpr char kMsgPowerSwitchFailed[] = "%s: power switch err (%s)\n";
// Sensor letter and switch value; power_contorl logs it for unknown letters as well.
inline constexpr char kMsgPowerOk[] = "sensor[%c], power control: [%d] ok\n";
// One failure text each for 'p', 'l' and 's' in power_contorl: routine name, then error text.
inline constexpr char kMsgPsensorModeErr[] = "%s: psensor mode control err (%s)\n";
inline constexpr char kMsgAlsModeErr[] = "%s: als mode control err (%s)\n";
inline constexpr char kMsgSarModeErr[] = "%s: sar mode control err (%s)\n";
// Routine name only; the read routines show it for a descriptor at or below 0.
inline constexpr char kMsgInvalidHandle[] = "%s: invalid file handle!\n";
// Routine name, error text, then errno as a number; the format-failure text takes the same three.
inline constexpr char kMsgReadDataFail[] = "%s: read data fail: %s(%d)\n";
inline constexpr char kMsgReadFormatFail[] = "%s: read format fail: %s(%d)\n";
// Accelerometer sample after the divide by 1000, three decimals per axis.
inline constexpr char kMsgAccSample[] = "%5.3f,%5.3f,%5.3f\n";
// Magnetometer sample, two decimals per axis, not shown during the calibration verb.
inline constexpr char kMsgMagSample[] = "%5.2f,%5.2f,%5.2f\n";
// Routine name, descriptor, request result, then error text, from alsps_data_read.
inline constexpr char kMsgRawReadErr[] = "%s: read err: %d %d (%s)\n";

// Sampling and statistics.
inline constexpr char kMsgVarianceStart[] = "Calculating variance and avg!\n";
// Sample index as an int, then the value with one decimal.
inline constexpr char kMsgVarianceSample[] = "raw_data[%d] = %.1f\n";
inline constexpr char kMsgVarianceAvg[] = "avg = %f\n";
// The average as an int; the line before it shows the average as a float.
inline constexpr char kMsgVarianceRawAvg[] = "raw_data_avg = %d\n";
inline constexpr char kMsgOpenGsensorFail[] = "%s: open gsensor fail (%s)";
inline constexpr char kMsgOpenMsensorFail[] = "%s: open msensor fail (%s)";
inline constexpr char kMsgSetModeFail[] = "%s: set mode fail (%s)";
inline constexpr char kMsgSeriesReadFail[] = "%s: read sample fail (%s)";
inline constexpr char kMsgOpenAlsPsFail[] = "%s: open als_ps fail (%s)";
inline constexpr char kMsgReadAlsPsFail[] = "%s: read als_ps fail (%s)";
inline constexpr char kMsgInvalidTypeParam[] = "%s: invalid type param.\n";
// %u reads an unsigned value; a signed argument is printed as its unsigned reading.
inline constexpr char kMsgMeasuredValue[] = "%u\n";
inline constexpr char kMsgSeriesOpenFail[] = "open als_ps fail (%s)\n";
inline constexpr char kMsgSeriesSetModeFail[] = "set mode fail (%s)\n";
inline constexpr char kMsgSeriesReadAlsPsFail[] = "read als_ps fail (%s)\n";
// The minimum, maximum and loop count take ints. The algorithm type takes a string, matching the
// text defaults of its property.
inline constexpr char kMsgCtMin[] = "psensor_valid_ct_min_value: %d\n";
inline constexpr char kMsgCtMax[] = "psensor_valid_ct_max_value: %d\n";
inline constexpr char kMsgCtMaxLoop[] = "psensor_ct_sample_max_loop: %d\n";
inline constexpr char kMsgCtAlgoType[] = "g_ct_evaluation_algorithm_type: %s\n";
inline constexpr char kMsgNocoverStart[] = "enable ps hardware no-cover cali start\n";
// Request result, then errno.
inline constexpr char kMsgEnableCaliErr[] = "enable cali err: %d, errno: %d\n";
inline constexpr char kMsgInUseByFactory[] =
    " psensor enabled by factory! cali failed! PS calibration must be performed in the disabled "
    "state\n";
inline constexpr char kMsgInUseByBoth[] =
    "psensor enabled by android and factory! cali failed! PS calibration must be performed in "
    "the disabled state\n";
inline constexpr char kMsgInUseByAndroid[] =
    "psensor enabled by android! cali failed! PS calibration must be performed in the disabled "
    "state\n";
// Followed, on failure, by the forced-power-down error text, which takes a result and errno.
inline constexpr char kMsgForcePowerDown[] = "try to cali psensor ct with force power down\n";
inline constexpr char kMsgForcedCaliErr[] =
    "enable cali with force power down, err: %d, errno: %d, Please check what happend!\n";
inline constexpr char kMsgTestExit[] = "exit 0 for test!";
inline constexpr char kMsgNocoverWaitStart[] =
    "enable ps hardware no-cover cali end, wait for delay start\n";
inline constexpr char kMsgNocoverWaitEnd[] =
    "enable ps hardware no-cover cali end, wait for delay end\n";
// Current sample loop, then the maximum loop.
inline constexpr char kMsgSampleLoop[] = "sensor_cali_sample_loop[%d] sensor_sample_max_loop[%d]\n";
// Sensor letter, sample index, raw value.
inline constexpr char kMsgRawSample[] = "Read %c raw data[%d]: %d\n";
// Sample index and raw value.
inline constexpr char kMsgZeroSample[] =
    "psensor no-cover cali: raw data[%d]: %d ! try to get valid raw data\n";
// Three ints in the order the brackets show.
inline constexpr char kMsgInnerLoop[] = "psensor no-cover cali: inner loop[%d - %d]: raw data[%d]\n";
inline constexpr char kMsgInnerLoopValid[] =
    "psensor no-cover cali: inner loop, get valid raw data[%d]: %d, continue\n";
// Sample index and raw value; the loop is taken again after it.
inline constexpr char kMsgFineInvalid[] =
    "psensor no-cover cali: algo_type: fine raw data[%d]: %d invalid, this sample loop abandon, "
    "try again!\n";
// The coarse average as an int; the invalid-average text takes the same value.
inline constexpr char kMsgCoarseAvg[] = "psensor no-cover cali: algo_type: coarse, avg_value_cal=%d\n";
inline constexpr char kMsgCoarseInvalid[] =
    "psensor no-cover cali: avg_value_cal: %d invalid, this sample loop abandon, try again!\n";
inline constexpr char kMsgLoopValid[] = "psensor no-cover cali raw data valid, good!\n";
inline constexpr char kMsgSampleAgainStart[] = "cali raw data sample again wait start\n";
inline constexpr char kMsgSampleAgainEnd[] = "cali raw data sample again wait end\n";
inline constexpr char kMsgNocoverFailed[] = "psensor no-cover cali failed!\n";

// NVRAM record.
inline constexpr char kMsgNvramOpen[] = "%s: nvram open = %d\n";
// Routine name, result, error text; the write text takes the same.
inline constexpr char kMsgNvramRead[] = "%s: nvram read = %d(%s)\n";
inline constexpr char kMsgNvramWrite[] = "%s: nvram write = %d(%s)\n";
// Three floats, each nine wide with four decimals, then three ints five wide. The write text uses
// the same layout.
inline constexpr char kMsgAccNvramRead[] = "[RN] %9.4f %9.4f %9.4f => %5d %5d %5d\n";
inline constexpr char kMsgAccNvramWrite[] = "[WN] %9.4f %9.4f %9.4f => %5d %5d %5d\n";
// Three ints.
inline constexpr char kMsgProxNvramRead[] = "nvram read: %d, %d, %d \n";

// Proximity calibration: temporary files, NVRAM record, thresholds.
inline constexpr char kMsgDeltaFileRemoved[] = "Delta file exist,delete delta file!\n";
inline constexpr char kMsgDeltaFileMissing[] = "Delta file is not exist!\n";
inline constexpr char kMsgCtFileRemoved[] = "ct file exist,delete ct file!\n";
inline constexpr char kMsgCtFileMissing[] = "ct file is not exist!\n";
inline constexpr char kMsgOffsetFileRemoved[] = "offset file exist,delete ct file!\n";
inline constexpr char kMsgOffsetFileMissing[] = "offset  file is not exist!\n";
inline constexpr char kMsg3cmFileRemoved[] = "3cm file exist,delete ct file!\n";
inline constexpr char kMsg3cmFileMissing[] = "3cm file is not exist!\n";
inline constexpr char kMsgCreateCtFileFail[] = "Fail to create ct tmp file!";
// Each save step has a failure text, a separate failure text for the log, and a done line; none
// takes arguments.
inline constexpr char kMsgSaveCtFileFail[] = "Fail to save offset_ct temp file!";
inline constexpr char kMsgSaveCtFileFailLog[] = "save offset_ct temp file fail!";
inline constexpr char kMsgSaveCtFileDone[] = "save offset_ct temp file success!\n";
// The crosstalk value as an int; the offset value text takes the same.
inline constexpr char kMsgCtValue[] = "psensor no-covercali: ct value: %d\n";
inline constexpr char kMsgCreateOffsetFileFail[] = "Fail to create offset tmp file!";
inline constexpr char kMsgSaveOffsetFileFail[] = "Fail to save offset temp file!";
inline constexpr char kMsgSaveOffsetFileFailLog[] = "save offset temp file fail!";
inline constexpr char kMsgSaveOffsetFileDone[] = "save offset temp file success!\n";
inline constexpr char kMsgOffsetValue[] = "psensor no-cover cali:offset value: %d\n";
// Paired with kMsgCtFilePresent, the other outcome of the same crosstalk-file check.
inline constexpr char kMsgWrongOrder[] = "Fail to calibrate,wrong oder,please run ct calibrate first!";
inline constexpr char kMsgCtFilePresent[] = "ct temp file exisit! go on!\n";
inline constexpr char kMsgCreate3cmFileFail[] = "Fail to create 3cm tmp file!";
inline constexpr char kMsgSave3cmFileFail[] = "Fail to save offset_3cm temp file!";
inline constexpr char kMsgSave3cmFileFailLog[] = "save offset_3cm temp file fail!";
inline constexpr char kMsgSave3cmFileDone[] = "save offset_3cm temp file success!\n";
inline constexpr char kMsgReadCtFileFail[] = "Fail to read ct tmp file!";
// The number read from the crosstalk file, as an int.
inline constexpr char kMsgCtFileValue[] = "ct text to read = %d\n";
inline constexpr char kMsgSave5cmFileFail[] = "Fail to save offset_5cm temp file!";
inline constexpr char kMsgSave5cmFileFailLog[] = "save offset_5cm temp file fail!";
inline constexpr char kMsgSave5cmFileDone[] = "save offset_5cm temp file success!\n";
// offset_ct, the NVRAM write result and the delta each take one int.
inline constexpr char kMsgOffsetCt[] = "offset_ct = %d\n";
inline constexpr char kMsgFailConfigWrite[] = "Fail config_write_to_nv: %d\n";
inline constexpr char kMsgDelta[] = " delta = %d\n";
inline constexpr char kMsgCreateDeltaFileFail[] = "Fail to creat delta file!";
inline constexpr char kMsgSaveDeltaFileFail[] = "save delta file fail!";
inline constexpr char kMsgSaveDeltaFileDone[] = "save delta file success!\n";
// Routine name only, for both driver failures.
inline constexpr char kMsgClearCaliFail[] = "%s: alsps_set_cali fail!";
inline constexpr char kMsgSetThresholdFail[] = "%s: alsps_set_threhold fail!";
inline constexpr char kMsgFailSaveToNv[] = "Fail save to nv!";
inline constexpr char kMsgFailSendToDriver[] = "Fail send to driver!";

// Driver calibrations: light, accelerometer, SAR; gyroscope sample.
inline constexpr char kMsgCouldNotOpenSensor[] = "%s: Couldn't find or open file sensor (%s)";
// Routine name and the request's non-zero result, from send_light_calibration.
inline constexpr char kMsgEnableCaliErrRoutine[] = "%s: enable cali err: %d\n";
// Routine name and descriptor, from open_for_query.
inline constexpr char kMsgInvalidHandleValue[] = "%s: invalid file handle: %d\n";
// Routine name and result, from get_als_cali.
inline constexpr char kMsgGetCaliErr[] = "%s: get_cali err: %d\n";
// The 16-bit value actually sent, then the raw average.
inline constexpr char kMsgOffsetLux[] = "offset_lux=%d,  raw_data_avg=%d\n";
// Shown by calibrate_light when set_als_cali fails.
inline constexpr char kMsgFailCalibrateLight[] = "Fail to calibrate lsensor";
// Raw variance as a float, logged by calibrate_dark.
inline constexpr char kMsgRawVariance[] = "raw_variance=%f";
// Sensor letter and result, from getconfig_light.
inline constexpr char kMsgFailReadFactor[] = "Fail read %c sensor factor : %d\n";
// Shown when the factor read back is exactly 0.0.
inline constexpr char kMsgInitLightFactor[] = "Use init als_factor: 1 !";
// The factor with three decimals, already divided by 1000.
inline constexpr char kMsgLightFactor[] = "Success get_als_cali:%.3f\n";
// Three floats nine wide with four decimals.
inline constexpr char kMsgAccConfig[] = "Success getconfig gsensor : %9.4f %9.4f  %9.4f \n";
inline constexpr char kMsgNotSar[] = "%s: the sensor type is not sar!";
inline constexpr char kMsgSarModeFail[] = "%s: set   sar mode fail (%s)";
inline constexpr char kMsgSarReadFail[] = "%s: read sar data fail (%s)";
// Six floats; the calibration-data text takes six labelled floats as well.
inline constexpr char kMsgSarSample[] = "%f,%f,%f,%f,%f,%f\n";
inline constexpr char kMsgSarOpenFail[] = "%s: Couldn't find or open sar  sensor (%s)";
inline constexpr char kMsgSarFdFail[] = "%s: open sar fd fail\n";
inline constexpr char kMsgSarCaliErr[] = "%s: qvd--enable cali err: %d\n";
inline constexpr char kMsgSarCaliFail[] = "%s: sar cali fail\n";
inline constexpr char kMsgSarCaliDataFail[] = "%s: get sar cail data fail : %d\n";
inline constexpr char kMsgSarCaliData[] = "x=%f,y=%f,z=%f,e=%f,f=%f,g=%f\n";
inline constexpr char kMsgFailSetSarCali[] = "Fail set  sar  sensor cali";
// Sensor letter and an int.
inline constexpr char kMsgSarFactor[] = " read %c  sensor factor : %d\n";
inline constexpr char kMsgGyroOpenFail[] = "%s: Couldn't open gyroscope (%s)";
inline constexpr char kMsgGyroReadFail[] = "%s: read gyro data fail (%s)";
// Three floats nine wide with four decimals.
inline constexpr char kMsgGyroSample[] = "%9.4f %9.4f %9.4f \n";

// Result poll and factory flag.
inline constexpr char kMsgPass[] = "pass ";
inline constexpr char kMsgFailed[] = "failed ";
// Routine name and result.
inline constexpr char kMsgFactoryFlagErr[] = "%s: set_factory_flag err: %d\n";

// Command line and dispatch.
inline constexpr char kMsgUnknownOption[] = "\ntest: Ignoring unknown option %c\n";
inline constexpr char kMsgDebugMode[] = "debug mode open\n";
// Shown when no verb matches; the run still ends with 0.
inline constexpr char kMsgWrongArguments[] = "wrong argments,please check your command! ";
// run_verb prints it as a line for calibration and bare through "%s" for the other verbs.
inline constexpr char kMsgUnknownType[] = "unknown type!";
// The sensor letter, from run_verb's announcement; the rmconfig and calibration texts take the
// same.
inline constexpr char kMsgGetConfig[] = "get config of type:%c\n";
inline constexpr char kMsgRmConfig[] = "rm config of type:%c\n";
inline constexpr char kMsgStartCalibration[] = "Start %c sensor calibration!\n";
// Sensor letter and status, from measure_motion, the light series and the dark calibration's 'b'.
inline constexpr char kMsgFailReadData[] = "Fail read %c sensor data : %d\n";
// Shown by measure_alsps, whose status stays 0.
inline constexpr char kMsgFailMeasureAlsPs[] = "fail to measure alsps data!";
// read_nvram's non-zero result.
inline constexpr char kMsgFailConfigRead[] = "Fail config_read_from_nv: %d\n";
// CT, delta and 3 cm, each left-aligned in four columns.
inline constexpr char kMsgProxConfig[] =
    "Success getconfig Psensor : CT = %-4d  delta = %-4d  3cm = %-4d  \n";
// The factory flag as an int, before the set and again on success.
inline constexpr char kMsgFactoryFlag[] = "factory flag = %d\n";
inline constexpr char kMsgFactoryFlagFail[] = "set factory flag fail";
inline constexpr char kMsgFactoryFlagSuccess[] = "Success set factory flag = %d\n";
