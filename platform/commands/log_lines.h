#pragma once
// How logcat prints an entry: one line per line of its message (a last line
// end adds none), each with the format's prefix. Times are the local time
// of the entry, to the millisecond.
//   threadtime  "MM-DD HH:MM:SS.mmm  PID  TID P TAG     : message"
//   brief       "P/TAG     (  PID): message"
//   time        "MM-DD HH:MM:SS.mmm P/TAG     (  PID): message"
// PID and TID are right-aligned in 5 columns, TAG left-aligned in 8.
#include <string>

#include "log_file.h"

namespace phone_commands {

enum class LogFormat { kThreadTime, kBrief, kTime };

// "threadtime", "brief" or "time"; false for any other name.
bool LogFormatNamed(const std::string& name, LogFormat* format);
std::string LogLines(const log_file::Entry& entry, LogFormat format);

}  // namespace phone_commands
