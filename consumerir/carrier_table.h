#pragma once
// Carrier frequencies the device reports. Reported only: transmission sends
// any carrier it is given.
#include <hardware/consumerir.h>

#include <array>

inline constexpr std::array<consumerir_freq_range_t, 6> kCarrierTable = {{
    {30000, 30000},
    {33000, 33000},
    {36000, 36000},
    {38000, 38000},
    {40000, 40000},
    {56000, 56000},
}};
