#pragma once
// Values the calibrations derive from sample averages, free of any device.
#include <stdint.h>

// Weight of the 5 cm threshold between the crosstalk and the 3 cm value.
inline constexpr float kProx5cmFactor = 0.4f;

// factor x (3 cm - crosstalk) + crosstalk in float32, truncated toward zero,
// low 16 bits kept.
uint16_t prox_5cm_threshold(uint16_t offset_ct, uint16_t offset_3cm);
// 3 cm - crosstalk, modulo 65536.
uint16_t prox_delta(uint16_t offset_ct, uint16_t offset_3cm);

// The crosstalk file's number, low 16 bits kept as a 16-bit read of it
// would. False when the text does not begin with a number.
bool parse_ct_text(const char* text, uint16_t* value);

// Light factor in thousandths: 200000 / raw average, 0 for an average of 0.
// Only its low 16 bits reach the driver.
uint32_t light_factor(uint16_t raw_data_avg);
