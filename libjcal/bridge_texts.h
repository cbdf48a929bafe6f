#pragma once
// Every text the bridge writes to the log (tag kLogTag), and the Java class
// it serves. Each is defined once.

namespace jcal_text {

inline constexpr char kLogTag[] = "SENSOR-JNI";
inline constexpr char kClassName[] = "com/korvex/sensor/Calibrate";

// Loading.
inline constexpr char kEnterOnLoad[] = "Enter JNI_OnLoad()...\n";
inline constexpr char kGetEnvFailed[] = "ERROR: GetEnv failed\n";                      // error
inline constexpr char kRegistering[] = "Register: register_com_ferrolux_sensor()...\n";  // error
inline constexpr char kRegisterFailed[] = "ERROR: Sensor native registration failed\n";   // error
inline constexpr char kLeaveOnLoad[] = "Leave JNI_OnLoad()...\n";

// Int methods: entry line, then result line.
inline constexpr char kEnterProx[] = "Enter cali qzt!\n";
inline constexpr char kProx3cmResult[] = "Prox3cmCalibrate return %d\n";
inline constexpr char kProxUncoverResult[] = "ProxUncoverCalibrate return %d\n";
inline constexpr char kEnterSar[] = "Enter do_sar_cali!\n";
inline constexpr char kSarResult[] = "do_sar_cali return %d\n";
inline constexpr char kEnterAccStart[] = "Enter gsensor_start_static_calibration!\n";
inline constexpr char kAccStartResult[] = "gsensor_start_static_calibration return %d\n";
inline constexpr char kEnterGyroStart[] = "Enter gyroscope_start_static_calibration!\n";
inline constexpr char kGyroStartResult[] = "gyroscope_start_static_calibration return %d\n";
inline constexpr char kEnterMsensor[] = "Enter msensor_cali!\n";
inline constexpr char kMsensorResult[] = "msensor_cali return %d\n";
inline constexpr char kEnterLight[] = "Enter light_cali!\n";
inline constexpr char kLightResult[] = "light_cali return %d\n";
inline constexpr char kEnterLightConfig[] = "Enter get_light_ct!\n";
inline constexpr char kLightConfigResult[] = "get_light_ct return %d\n";
inline constexpr char kEnterCrosstalk[] = "Enter get_config! \n";
inline constexpr char kCrosstalkResult[] = "get_ct_value return %d\n";

// Float-array methods: entry line, then the failure line or the values.
inline constexpr char kEnterAccConfig[] = "Enter gsensor_get_static_calibration()\n";
inline constexpr char kAccConfigFailed[] = "gsensor_get_static_calibration faild";
inline constexpr char kAccConfigValues[] = "gsensor_get_static_calibration()  %f, %f, %f\n";
inline constexpr char kEnterGyroConfig[] = "Enter gyroscope_get_static_calibration()\n";
inline constexpr char kGyroConfigFailed[] = "gyroscope_get_static_calibration faild";
inline constexpr char kGyroConfigValues[] = "gyroscope_get_static_calibration()  %f, %f, %f\n";
// The Java array could not be created; the VM has an exception pending.
inline constexpr char kArrayFailed[] = "ERROR: NewFloatArray failed\n";  // error

}  // namespace jcal_text
