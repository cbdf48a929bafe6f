#pragma once
// libmerlo writes to the Android log only (tag "sensor_cal"): failures at
// error priority, progress and data at debug priority.

namespace merlo_log {

void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace merlo_log
