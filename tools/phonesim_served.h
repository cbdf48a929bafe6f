#pragma once
// phonesim's verbs on a served phone, through its serving process
// (phonesim_served.cpp). Each returns its exit status.
#include "phonesim_verbs.h"
#include "sim/served_phone.h"

int ServedCommand(const sim::ServedPhone& phone, const Words& args);      // -- COMMAND [ARGS...]
int ServedShell(const sim::ServedPhone& phone, const Words& args);        // --shell
int ServedDriverState(const sim::ServedPhone& phone, const Words& args);  // state KEY
int ServedReset(const sim::ServedPhone& phone, const Words& args);        // reset
int ServedReboot(const sim::ServedPhone& phone, const Words& args);       // reboot [bootloader]

// phonesim stop and status: whether the phone is served or not.
int StopServed(const Invocation& call);
int ServedStatus(const Invocation& call);
