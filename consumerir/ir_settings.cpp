/*
 * Reads the module's run-time settings from system properties on every call. A shared helper
 * clears the buffer and reads with no default. check_prop_match turns the read into 1, 0 or the
 * zero length, and logs every evaluation. The mode and duty readers parse with atoi and replace
 * missing or out-of-range values.
 */
#include "ir_settings.h"

#include <cutils/properties.h>
#include <stdlib.h>
#include <string.h>

#include "ir_log.h"
#include "ir_messages.h"

namespace {

// Reads `property` into a cleared buffer with no default; returns the length.
int ReadProperty(const char* property, char (&value)[PROPERTY_VALUE_MAX]) {
  memset(value, 0, sizeof value);
  return property_get(property, value, nullptr);
}

}  // namespace

extern "C" int check_prop_match(const char* property, const char* dest_value) {
  char value[PROPERTY_VALUE_MAX];
  int result = ReadProperty(property, value);
  // A non-empty value is compared exactly, so "10", "true" and " 1" all give 0. An unset or empty
  // property keeps the read length, 0.
  if (result >= 1) result = strcmp(value, dest_value) == 0 ? 1 : 0;
  IR_LOG_DEBUG(kMsgPropertyCheck, "check_prop_match", property, dest_value, value, result);
  return result;
}

bool LogSwitchOn() { return check_prop_match(kLogSwitchProperty, kLogSwitchOnValue) == 1; }

int ReadModeSetting() {
  char value[PROPERTY_VALUE_MAX];
  if (ReadProperty(kModeProperty, value) < 1) return 0;
  // atoi returns 0 for non-numeric text such as "abc", so that case gets mode 0.
  int mode = atoi(value);
  return mode < 0 ? 0 : mode;
}

int ReadDutySetting() {
  char value[PROPERTY_VALUE_MAX];
  if (ReadProperty(kDutyProperty, value) < 1) return kDefaultDuty;
  int duty = atoi(value);
  // Both "0" and an empty value give 25, while "40" is kept.
  return duty < 1 ? kDefaultDuty : duty;
}
