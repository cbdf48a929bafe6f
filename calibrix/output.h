#pragma once
// How calibrix tells the station and the log what happened. Every helper
// leaves errno as it found it, so a caller can still name the error that
// made it speak.
#include <android/log.h>

inline constexpr char kLogTag[] = "calibrix";

// Standard output and the log at error priority.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard output and the log at debug priority.
void show(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` and a line end on standard output; `log_text` (or `text`) and "\n"
// in the log at debug priority.
void show_line(const char* text, const char* log_text = nullptr);
// The log only, at debug priority.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The log only, at error priority.
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
