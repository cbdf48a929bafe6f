#pragma once
// phonesim's verbs on a phone of its own: one it opened, with drivers or
// on its stored state only, or the stored state of a served phone on that
// phone's clock (phonesim_local.cpp). Each returns its exit status.
#include <string>

#include "phonesim_verbs.h"
#include "sim/phone.h"

int RunCommand(sim::Phone& phone, const Words& args);   // -- COMMAND [ARGS...]
int RunShell(sim::Phone& phone, const Words& args);     // --shell
int GetProperty(sim::Phone& phone, const Words& args);  // getprop [KEY]
int SetProperty(sim::Phone& phone, const Words& args);  // setprop KEY VALUE
int Nvram(sim::Phone& phone, const Words& args);        // nvram dump|words LID, nvram seed LID HEX
int LogcatVerb(sim::Phone& phone, const Words& args);   // logcat [...]
int TraceVerb(sim::Phone& phone, const Words& args);    // trace [-c] | trace --html FILE [--compare OTHER]
int DriverState(sim::Phone& phone, const Words& args);  // state KEY
int Reboot(sim::Phone& phone, const Words& args);       // reboot

// The same verbs on a state nobody serves, without opening a phone.
int StoredDriverState(const std::string& state, const Words& args);  // state KEY, without drivers
int RemoveState(const std::string& state, const Words& args);        // reset
