#pragma once
// libmerlo writes to the Android log (tag "sensor_cal"): failures at error
// priority, progress and data at debug priority; one failure also goes to
// standard output. A helper's name says where the text goes: Print on
// standard output, Log<Priority> in the log at that priority.

namespace merlo_output {

// `text` and a line end on standard output.
void PrintLine(const char* text);
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace merlo_output
