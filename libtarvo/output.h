#pragma once
// How libtarvo tells. A helper's name says where the text goes: Print on
// standard output, Log<Priority> in the log at that priority, both for
// PrintLog<Priority>.

namespace tarvo_output {

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` and a line end.
void PrintLine(const char* text);
void PrintLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvo_output
