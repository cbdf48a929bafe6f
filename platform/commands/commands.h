#pragma once
// The phone's own shell commands, as the programs in the phone's
// /system/bin run them and as phonesim runs them from the host; both print
// exactly the same. `state_dir` is the phone's state directory (empty: no
// phone). Output goes to standard output, complaints to standard error; the
// result is the exit status.
#include <signal.h>

#include <string>
#include <vector>

namespace phone_commands {

// getprop                  every property as "[key]: [value]", sorted by key
// getprop NAME [DEFAULT]   its value, or DEFAULT ("") when unset or empty
int Getprop(const std::string& state_dir, const std::vector<std::string>& args);

// logcat [-d] [-c] [-s] [-B] [-b BUFFER] [-t N] [-f FILE] [-v threadtime|brief|time] [TAG[:P]...]
// -c empties the log; -d prints it and ends; otherwise it prints the log and
// then each new entry until `*stop` turns nonzero (when given) or standard
// output fails. Format threadtime unless -v says otherwise; -B writes the
// platform's binary records instead (log_records.h), unfiltered; -b names
// the buffers (every entry is in main); -t N only the last N, then ends;
// -f FILE appends to FILE instead of standard output.
int Logcat(const std::string& state_dir, const std::vector<std::string>& args,
           const volatile sig_atomic_t* stop = nullptr);

}  // namespace phone_commands
