#pragma once
// The text answer of a motion sensor: three hexadecimal numbers separated by
// blanks.
#include <cstddef>

namespace merlo_sensor_text {

// Rewrites the text in `text` (a buffer of `size` bytes) as the three numbers
// in decimal, "x,y,z\n"; numbers that do not parse are 0. The text is first
// cut at the buffer's last byte when the driver left no terminator.
void ToDecimal(char* text, size_t size);

}  // namespace merlo_sensor_text
