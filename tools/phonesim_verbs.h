#pragma once
// What every part of phonesim shares: a verb's call, its exit statuses and
// the few helpers each part uses. It includes none of phonesim's own files.
#include <string>
#include <vector>

using Words = std::vector<std::string>;  // a verb's own arguments

struct Invocation {
  std::string state;     // --state
  std::string scenario;  // --scenario FILE, empty when none
  bool fast = false;     // --fast
  std::string verb;
  Words args;
};

// phonesim's exit statuses. `--`, `--shell` and `replay ... --` end with the
// command's own status instead (128 + signal when it was killed; 126 and 127
// from the phone's shell when it cannot be run or found).
enum ExitStatus : int {
  kExitDone = 0,      // what was asked was done
  kExitNo = 1,        // the verb's answer is no: status (not served), stop (not served), partition (never flashed)
  kExitUsage = 2,     // the command line is wrong: nothing was done
  kExitRefused = 123, // the phone's state refuses it (not a phone's folder, another user's, served or held elsewhere)
  kExitFailed = 125,  // it failed on the way (a file, the sandbox, the served phone)
};

// A verb's answer to arguments it cannot take: phonesim prints its usage
// and ends with kExitUsage. (Not an exit status: a command's own 2 stays 2.)
constexpr int kWrongArguments = -1;

// The exit status for the exception being handled (in a catch block):
// std::logic_error (std::invalid_argument: a wrong argument) is a usage
// error, sim::RefusedState a refusal, anything else a failure.
int StatusOfCurrentException();

// Prints what a phone found out of sight ("phonesim: WARNING: ...").
void ReportLoudly(const std::string& problem);

// The scenario file's text.
std::string ReadScenario(const std::string& path);

// The command line, for HandOverToDrivers.
void KeepCommandLine(char** argv);

// phonesim is three programs built from the same code, each holding more:
// phonesim itself (no drivers, no shared library), libexec/phonesim_drivers
// (the device emulation, the phone's users) and libexec/phonesim_server
// (also the debug bridge, the bootloader and libcrypto, for serve,
// adb-trust and partition). Before drivers start, a program without them
// replaces itself with the drivers program, given the same command line;
// before serving, one without the server's code with the server program.
// In a program that holds the code these return at once.
void HandOverToDrivers();
void HandOverToServer();
