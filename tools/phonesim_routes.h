#pragma once
// How phonesim reaches a phone. While a state is served, every verb goes
// through the serving process: commands run in its sandbox, driver requests
// (scenario, state, reset, reboot) are its own, and the verbs that only read
// or replace stored files (properties, NVRAM, log, trace) use the state on
// its clock. Otherwise phonesim opens a phone of its own, which no other
// process can serve or run meanwhile.
#include <string>
#include <vector>

#include "sim/phone.h"

using Words = std::vector<std::string>;  // a verb's own arguments

struct Invocation {
  std::string state;     // --state
  std::string scenario;  // --scenario FILE, empty when none
  bool fast = false;     // --fast
  std::string verb;
  Words args;
};

// phonesim's own verbs on an open phone (phonesim.cpp); -1 for a usage error.
using VerbRunner = int (*)(sim::Phone& phone, const std::string& verb, const Words& args);

// Runs `call`: serve, stop and status; the other verbs on the served phone
// or on a phone of phonesim's own. Returns the exit status.
int Dispatch(const Invocation& call, VerbRunner run_verb);

// The command line, for HandOverToDrivers.
void KeepCommandLine(char** argv);
// Before drivers start in this process: the build of phonesim that starts no
// drivers (PHONESIM_DRIVERS_PROGRAM set) replaces itself with the one that
// does, given the same command line; the latter returns at once.
void HandOverToDrivers();

// phonesim serve / stop / status (phonesim_serve.cpp).
int Serve(const Invocation& call);
int StopServed(const Invocation& call);
int ServedStatus(const Invocation& call);

// Prints what a phone found out of sight ("phonesim: WARNING: ...").
void ReportLoudly(const std::string& problem);
// The scenario file's text.
std::string ReadScenario(const std::string& path);

// phonesim replay CAPTURE... [--scenario-out FILE] [-- COMMAND...]
// (phonesim_replay.cpp); -1 for a usage error.
int Replay(const Invocation& call, VerbRunner run_verb);
