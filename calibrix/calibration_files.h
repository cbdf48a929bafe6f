#pragma once
// Calibration files other components write; calibrix only removes them. The
// proximity calibration's temporary files are shared with the sensor
// libraries: sensors/proximity_files.h.
inline constexpr char kAccCaliFile[] = "/mnt/vendor/nvcfg/sensor/acc_cali.json";
inline constexpr char kAlsCaliFile[] = "/mnt/vendor/nvcfg/sensor/als_cali.json";
inline constexpr char kPsCaliFile[] = "/mnt/vendor/nvcfg/sensor/ps_cali.json";
