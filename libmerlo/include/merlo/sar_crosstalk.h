#pragma once
// libmerlo's SAR entry points: plain-argument wrappers of libtarvo's SAR
// operations. Kept apart from merlo.h so that the wrappers' own source can
// include libtarvo's header, whose type-encoded routines share names with
// libmerlo's plain ones.
#include <cstdint>

#include "merlo/export.h"

extern "C" {
MERLO_EXPORT int sar_cali_crosstalk(void);                 // keeps the sensor powered
MERLO_EXPORT int sar_read_reg_crosstalk(int32_t address);  // the value, or a negative code
MERLO_EXPORT int sar_write_reg_crosstalk(int32_t address, int32_t value);
// `unused` is never read; `count` receives 15, or -1 on failure.
MERLO_EXPORT int sar_dump_corsstalk(void* unused, int32_t* count);
}
