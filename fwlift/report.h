#pragma once
// The tool's three ways of reporting: show (standard output), complain
// (standard error) and note (the Android log under the build's tag).
#include <android/log.h>

#define FWLIFT_PRINTF(format_index) __attribute__((format(printf, format_index, format_index + 1)))

// The build's log tag; set once at start.
void set_log_tag(const char* tag);

void show(const char* format, ...) FWLIFT_PRINTF(1);
// A line from a text without its own line end.
void show_line(const char* text);
void complain(const char* format, ...) FWLIFT_PRINTF(1);
void note(int priority, const char* format, ...) FWLIFT_PRINTF(2);
// The same line on standard output and in the log.
void show_and_note(int priority, const char* format, ...) FWLIFT_PRINTF(2);
