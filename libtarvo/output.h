#pragma once
// How libtarvo tells: *report* prints a message and logs it as an error;
// *show* prints it and logs it at a given priority; *log* only logs it.

namespace tarvo_output {

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Show(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tarvo_output
