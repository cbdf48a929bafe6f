// SAR entry points: plain arguments turned into libtarvo's records.
#include "merlo/sar_crosstalk.h"

#include "libtarvo/tarvo.h"

namespace {

constexpr int kCalibrationAreaBytes = 16;
constexpr int32_t kFailedCount = -1;

}  // namespace

extern "C" {

int sar_cali_crosstalk(void) {
  // The first byte is libtarvo's keep-running flag: the sensor stays on.
  alignas(8) unsigned char area[kCalibrationAreaBytes] = {};
  area[0] = 1;
  return sar_cali(area);
}

// Deliberate: the register value and a failure share the result, so a value
// that reads as a negative number looks like a failure to the caller.
int sar_read_reg_crosstalk(int32_t address) {
  SAR_REG reg{address, 0};
  int rc = sar_read_reg(&reg);
  return rc < 0 ? rc : reg.value;
}

int sar_write_reg_crosstalk(int32_t address, int32_t value) {
  SAR_REG reg{address, value};
  return sar_write_reg(&reg);
}

// The name is letter for letter what callers link against.
int sar_dump_corsstalk(void* /*unused*/, int32_t* count) {
  SAR_DUMP_DATA dump{};
  int rc = sar_dump(&dump);
  if (count != nullptr) *count = rc >= 0 ? dump.count : kFailedCount;
  return rc;
}

}  // extern "C"
