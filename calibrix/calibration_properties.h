#pragma once
// System properties calibrix reads and writes.

// Set to "0" before a calibration; the phone turns them non-zero once it
// took the calibration up.
inline constexpr char kAccelCalibrateProperty[] = "persist.vendor.sensors_accel_calibrate";
inline constexpr char kLightCalibrateProperty[] = "persist.vendor.sensors_als_light_calibrate";
inline constexpr char kDarkCalibrateProperty[] = "persist.vendor.sensors_als_blackbox_calibrate";
inline constexpr char kMagCalibrateProperty[] = "persist.vendor.sensors_mag_calibrate";
inline constexpr char kProxCtCalibrateProperty[] = "persist.vendor.sensors_prox_ct_calibrate";
inline constexpr char kProx3cmCalibrateProperty[] = "persist.vendor.sensors_p_three_calibrate";
inline constexpr char kSarCalibrateProperty[] = "persist.vendor.sensors_sar_calibrate";

// Tuning of the proximity no-cover series, with their defaults.
inline constexpr char kCtMinProperty[] = "persist.vendor.psensors.valid.ct.min";
inline constexpr char kCtMinDefault[] = "40";
inline constexpr char kCtMaxProperty[] = "persist.vendor.psensors.valid.ct.max";
inline constexpr char kCtMaxDefault[] = "100";
inline constexpr char kCtMaxLoopProperty[] = "persist.vendor.psensors.ct.sample.max.loop";
inline constexpr char kCtMaxLoopDefault[] = "2";
inline constexpr char kCtAlgoTypeProperty[] = "persist.vendor.psensors.ct.eval.algo.type";
inline constexpr char kCtAlgoTypeDefault[] = "0";
