#include "sensor_text.h"

#include <stdio.h>
#include <string.h>

#include "messages.h"

namespace merlo_sensor_text {

void ToDecimal(char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  text[size - 1] = '\0';
  // %x takes the numbers as unsigned; they are shown as two's complement.
  unsigned int x = 0, y = 0, z = 0;
  sscanf(text, merlo_text::kSensorTextFormat, &x, &y, &z);
  memset(text, 0, strlen(text));
  snprintf(text, size, merlo_text::kSensorValuesFormat, static_cast<int>(x), static_cast<int>(y),
           static_cast<int>(z));
}

}  // namespace merlo_sensor_text
