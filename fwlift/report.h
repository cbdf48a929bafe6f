#pragma once
// The tool's three ways of reporting: standard output, standard error and
// the Android log under the build's tag. A helper's name says where the text
// goes: print on standard output, print_stderr on standard error,
// log_<priority> in the log at that priority, both for print_log_<priority>.
#include <android/log.h>

#define FWLIFT_PRINTF(format_index) __attribute__((format(printf, format_index, format_index + 1)))

// The build's log tag; set once at start.
void set_log_tag(const char* tag);

void print(const char* format, ...) FWLIFT_PRINTF(1);
// A line from a text without its own line end.
void print_line(const char* text);
void print_stderr(const char* format, ...) FWLIFT_PRINTF(1);
void log_info(const char* format, ...) FWLIFT_PRINTF(1);
void log_error(const char* format, ...) FWLIFT_PRINTF(1);
// The same line on standard output and in the log.
void print_log_info(const char* format, ...) FWLIFT_PRINTF(1);
