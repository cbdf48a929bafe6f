#pragma once
// How calibrix tells the station and the log what happened. A helper's name
// says where the text goes: print_ on standard output, log_<priority> in the
// log at that priority, both for print_log_<priority>. Every helper leaves
// errno as it found it, so a caller can still name the error that made it
// speak.
#include <android/log.h>

inline constexpr char kLogTag[] = "calibrix";

// Standard output and the log at error priority.
void print_log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard output and the log at debug priority.
void print_log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` and a line end on standard output; `log_text` (or `text`) and "\n"
// in the log at debug priority.
void print_line_log_debug(const char* text, const char* log_text = nullptr);
// The log only, at debug priority.
void log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The log only, at error priority.
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
