#pragma once
// Rules of the light calibration under a reference light source.
#include <cstdint>

namespace merlo_light {

inline constexpr double kSpreadLimit = 10.0;     // a steadier source is needed above it
inline constexpr int kLowLightLimit = 49;        // an average this low is sampled again
inline constexpr int kRetryLimit = 3;            // per retry counter
inline constexpr int kMinimumAverage = 50;
inline constexpr int kMaximumAverage = 500;
inline constexpr int kFactorScale = 200000;

// The factor the driver gets for a light average within
// kMinimumAverage..kMaximumAverage.
inline uint16_t FactorFor(uint16_t average) {
  return static_cast<uint16_t>(kFactorScale / average);
}

}  // namespace merlo_light
