#pragma once
// Requests of the IR transmitter driver, "/dev/irtx" (type 'R', 4-byte
// argument passed by address). The wave record itself is one write().
#include <cstdint>

#include "sensors/request_codes.h"

inline constexpr char kIrtxNode[] = "/dev/irtx";
inline constexpr uint32_t IRTX_IOC_SET_CARRIER_FREQ = 0x40045200;
inline constexpr uint32_t IRTX_IOC_GET_SOLUTION_TYPE = 0x80045201;
inline constexpr uint32_t IRTX_IOC_SET_DUTY_CYCLE = 0x40045202;
inline constexpr uint32_t kIrtxDutyCycleWord = 0x00010003;

namespace irtx_request_checks {
using namespace request_code;
static_assert(Decodes(IRTX_IOC_SET_CARRIER_FREQ, kWrite, 'R', 0, 4));
static_assert(Decodes(IRTX_IOC_GET_SOLUTION_TYPE, kRead, 'R', 1, 4));
static_assert(Decodes(IRTX_IOC_SET_DUTY_CYCLE, kWrite, 'R', 2, 4));
}  // namespace irtx_request_checks
