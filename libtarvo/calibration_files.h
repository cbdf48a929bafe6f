#pragma once
// Proximity temp files shared with the factory tool and the test
// application's library: one decimal number and a line end each.

namespace calibration_file {
inline constexpr char k3cm[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";
inline constexpr char kDelta[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt";
inline constexpr char kCreateMode[] = "wt+";
inline constexpr char kNumberFormat[] = "%d\n";
}  // namespace calibration_file
