/*
 * Reports the fixed carrier table to the framework. The device argument is ignored, so every open
 * device reports the same six ranges.
 */
#include "carrier_table.h"

#include <algorithm>

#include "consumerir_device.h"

extern "C" int consumerir_get_num_carrier_freqs(consumerir_device_t*) {
  return static_cast<int>(kCarrierTable.size());
}

extern "C" int consumerir_get_carrier_freqs(consumerir_device_t*, size_t len,
                                            consumerir_freq_range_t* ranges) {
  // The copy is capped by the caller's capacity. For example, len 3 copies 30000, 33000 and 36000
  // and returns 3, while len 0 writes nothing and returns 0.
  size_t count = std::min(len, kCarrierTable.size());
  std::copy_n(kCarrierTable.begin(), count, ranges);
  return static_cast<int>(count);
}
