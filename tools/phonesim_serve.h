#pragma once
// The verbs that take the debug bridge's and the bootloader's code (and
// libcrypto) in: serve, adb-trust, partition. They run in
// libexec/phonesim_server (phonesim_serve.cpp); phonesim and the drivers
// program hand them over to it (phonesim_handover.cpp), so that their other
// verbs start without that code.
#include "phonesim_verbs.h"
#include "sim/phone.h"

// serve [--serial SERIAL] [--foreground] [--adb [ADDR:]PORT [--adb-insecure]] ...
int Serve(const Invocation& call);
// adb-trust PUBKEYFILE: the host whose adb key this is may use the phone's debug bridge.
int AdbTrust(sim::Phone& phone, const Words& args);
// partition NAME: what the bootloader stored as a partition, its size and SHA-256.
int ShowPartition(sim::Phone& phone, const Words& args);
