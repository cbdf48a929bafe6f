// Light calibration: sample runs until the source is steady and bright
// enough, then the factor for the driver.
#include "light_calibration.h"

#include "output.h"
#include "merlo/merlo.h"
#include "messages.h"
#include "module_state.h"

using namespace merlo_text;
using namespace merlo_light;

namespace {

constexpr char kLight = 'l';
constexpr double kFactorShownScale = 1000.0;

}  // namespace

extern "C" {

int light_cali(void) {
  int rc = Get_data(kLight);
  int bad_source_retries = 0;
  int low_light_retries = 0;
  int average = 0;
  while (rc == 0) {
    variance(merlo_state::als_raw_data);
    if (merlo_state::raw_variance > kSpreadLimit) {
      // Deliberate: a bad source and an average out of range (below) return
      // 0; the application tells them from a success only by get_light_ct,
      // which keeps the previous factor.
      if (bad_source_retries == kRetryLimit) {
        merlo_output::LogError(kBadSource);
        return 0;
      }
      merlo_output::LogDebug(kBadSourceRetry);
      ++bad_source_retries;
      rc = Get_data(kLight);
      continue;
    }
    average = merlo_state::raw_data_avg;
    if (low_light_retries < kRetryLimit && average <= kLowLightLimit) {
      merlo_output::LogDebug(kLowLightRetry);
      ++low_light_retries;
      rc = Get_data(kLight);
      continue;
    }
    break;
  }
  if (rc != 0) {
    merlo_output::LogError(kLightReadFailed, rc);
    return rc;
  }
  if (average < kMinimumAverage || average > kMaximumAverage) {
    merlo_output::LogError(kLightOutOfRange, kMinimumAverage, kMaximumAverage, average);
    return 0;
  }
  merlo_state::light_factor = FactorFor(static_cast<uint16_t>(average));
  rc = set_als_cali(merlo_state::light_factor);
  if (rc != 0) {
    merlo_output::LogError(kLightRefused);
    return rc;
  }
  merlo_output::LogError(kLightResult, merlo_state::light_factor / kFactorShownScale);
  return 0;
}

// Deliberate: the average of the last run of either sensor, so after a light
// calibration it is the light average.
uint16_t get_ct_value(void) { return merlo_state::raw_data_avg; }

uint16_t get_light_ct(void) { return merlo_state::light_factor; }

}  // extern "C"
