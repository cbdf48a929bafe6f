#pragma once
// Proximity temporary files shared with the factory tool and libtarvo: one
// decimal number and a line end each.

namespace calibration_file {

inline constexpr char k3cm[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";
inline constexpr char kDelta[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt";
inline constexpr char kCreateMode[] = "wt+";
inline constexpr char kNumberFormat[] = "%d\n";
inline constexpr char kReadMode[] = "r";
inline constexpr char kReadFormat[] = "%hd";

}  // namespace calibration_file
