#pragma once
// The proximity calibration's temporary files in "/mnt/vendor/nvcfg/sensor/",
// shared by the factory tool and the two sensor libraries on one phone: one
// decimal number and a line end each, created or truncated with the mode
// "wt+". The factory tool's crosstalk step leaves the crosstalk and offset
// files for its three-centimetre step, which may run in a later process; the
// libraries exchange the 3 cm file between their two steps, in the reverse
// order; all three leave the delta file.
#include <stdio.h>

namespace calibration_file {

inline constexpr char kCt[] = "/mnt/vendor/nvcfg/sensor/psensor_ct_tmp.txt";
inline constexpr char kOffset[] = "/mnt/vendor/nvcfg/sensor/psensor_offset_tmp.txt";
inline constexpr char k3cm[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";
inline constexpr char k5cm[] = "/mnt/vendor/nvcfg/sensor/psensor_5cm_tmp.txt";
inline constexpr char kDelta[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt";

inline constexpr char kCreateMode[] = "wt+";
inline constexpr char kReadMode[] = "r";
inline constexpr char kNumberFormat[] = "%d\n";
// The libraries read a number back as a 16-bit integer.
inline constexpr char kReadFormat[] = "%hd";

// Writes one number as the file's whole content. The text is flushed here so
// that a full or failing file system counts as a failed write, not a success:
// a number lost on the way out would leave an empty file behind a step that
// reported success.
inline bool WriteNumber(FILE* file, int value) {
  bool written = fprintf(file, kNumberFormat, value) >= 1;
  return fflush(file) == 0 && written;
}

}  // namespace calibration_file
