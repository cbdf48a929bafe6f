#pragma once
// On-disk form of one log entry in the phone's log file. A header line, then
// the tag and the message as raw bytes (message line ends kept), then "\n":
//   "E <seconds>.<nanoseconds> <pid> <priority> <tag bytes> <message bytes>\n"
//   <tag><message>"\n"
// Writers append each entry with a single write on an O_APPEND descriptor,
// so entries from several processes never interleave.
inline constexpr char kLogFileName[] = "log";
