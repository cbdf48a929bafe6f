#pragma once
// Files calibrix touches on the phone.

// Calibration files other components write; calibrix only removes them.
inline constexpr char kAccCaliFile[] = "/mnt/vendor/nvcfg/sensor/acc_cali.json";
inline constexpr char kAlsCaliFile[] = "/mnt/vendor/nvcfg/sensor/als_cali.json";
inline constexpr char kPsCaliFile[] = "/mnt/vendor/nvcfg/sensor/ps_cali.json";
