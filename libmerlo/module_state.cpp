/*
 * Defines the shared state; as namespace-scope objects, they all start at zero.
 */
#include "module_state.h"

namespace merlo_state {

double ps_raw_data[kSampleCount];
double als_raw_data[kSampleCount];
uint16_t raw_data_avg;
double raw_variance;

uint16_t offset_3cm;
uint16_t offset_ct;
uint16_t delta;
uint16_t light_factor;

}  // namespace merlo_state
