#pragma once
// On-disk form of one log entry in the phone's log file. A header line, then
// the tag and the message as raw bytes (message line ends kept), then "\n":
//   "E <seconds>.<nanoseconds> <pid> <tid> <priority> <tag bytes> <message bytes> <uid>\n"
//   <tag><message>"\n"
// (files written before thread ids were kept lack the <tid>, and before
// users were kept the <uid>). The time is
// the phone's clock (phone_clock.h), the clock of the trace as well. Writers
// append each entry with a single write on an O_APPEND descriptor, so
// entries from several processes never interleave.
#include "phone_layout.h"

inline constexpr char kLogFileName[] = PHONE_LOG_FILE;

// The letter people read for a priority (V D I W E F S for 2 to 8), as the
// platform's log tools show it; '?' for anything else.
inline char LogPriorityLetter(int priority) {
  constexpr char kLetters[] = "??VDIWEFS";
  return priority >= 0 && priority < static_cast<int>(sizeof kLetters) - 1 ? kLetters[priority] : '?';
}
