#pragma once
// Run-time settings of the module. Each is read from its system property at
// the moment of use; nothing is cached.

inline constexpr char kLogSwitchProperty[] = "vendor.irtx.hal.log.enable";
inline constexpr char kLogSwitchOnValue[] = "1";
inline constexpr char kModeProperty[] = "vendor.irtx.hal.mode";
inline constexpr char kDutyProperty[] = "vendor.irtx.hal.duty";
inline constexpr int kDefaultDuty = 25;

// 1 when `property` holds exactly `dest_value`; the read length (0) when it
// is unset or empty; 0 for any other value. Logs every evaluation.
extern "C" int check_prop_match(const char* property, const char* dest_value);

// The log switch, evaluated now: on for the value "1" only.
bool LogSwitchOn();
// 0: pattern durations become carrier-aligned bit counts; other values: the
// entries are bit counts already. Unset, non-numeric or negative gives 0.
int ReadModeSetting();
// Only reported; unset or below 1 gives kDefaultDuty.
int ReadDutySetting();
