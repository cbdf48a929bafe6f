#pragma once
// Files calibrix touches on the phone.

// Calibration files other components write; calibrix only removes them.
inline constexpr char kAccCaliFile[] = "/mnt/vendor/nvcfg/sensor/acc_cali.json";
inline constexpr char kAlsCaliFile[] = "/mnt/vendor/nvcfg/sensor/als_cali.json";
inline constexpr char kPsCaliFile[] = "/mnt/vendor/nvcfg/sensor/ps_cali.json";

// Proximity calibration files: one decimal number and a line end each. The
// crosstalk step leaves its value for the three-centimetre step, which may
// run in a later process.
inline constexpr char kPsCtFile[] = "/mnt/vendor/nvcfg/sensor/psensor_ct_tmp.txt";
inline constexpr char kPsOffsetFile[] = "/mnt/vendor/nvcfg/sensor/psensor_offset_tmp.txt";
inline constexpr char kPs3cmFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";
inline constexpr char kPs5cmFile[] = "/mnt/vendor/nvcfg/sensor/psensor_5cm_tmp.txt";
inline constexpr char kPsDeltaFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt";
