#pragma once
// One pause of the sample runs and of sensor_delay.
#include <cstdint>

namespace merlo_pause {

// Sleeps `nanoseconds` (below one second), sleeping again for the remainder
// whenever a signal cuts it short. Any other failure is written to standard
// error after "nanosleep"; the result is then its error number, else 0.
int Sleep(int64_t nanoseconds);

}  // namespace merlo_pause
