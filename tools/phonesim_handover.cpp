// phonesim's serve, adb-trust and partition: the program that serves runs
// them (phonesim_serve.h); HandOverToDrivers replaces this one with it.
#include <stdexcept>

#include "phonesim_serve.h"

namespace {

[[noreturn]] int HandOver() {
  HandOverToDrivers();
  throw std::logic_error("phonesim was built without a program to hand serving over to");
}

}  // namespace

int Serve(const Invocation&) { HandOver(); }
int AdbTrust(sim::Phone&, const Words&) { HandOver(); }
int ShowPartition(sim::Phone&, const Words&) { HandOver(); }

// phonesim is linked statically where it can be (tools/CMakeLists.txt): no
// dynamic loader, nothing to relocate, so it starts faster than most
// programs. Loading the drivers and mapping the phone's users (a sandbox's
// start, reset's removal of what they left) belong to
// libexec/phonesim_drivers, which every verb that needs them hands over to
// before it gets here (phonesim.cpp's table); the link sends the library's calls
// of these two here instead, so that this program holds neither.
extern "C" void* __wrap_dlopen(const char*, int) {
  throw std::logic_error("drivers are loaded by libexec/phonesim_drivers only");
}

extern "C" struct passwd* __wrap_getpwuid(unsigned) {
  throw std::logic_error("the phone's users are mapped by libexec/phonesim_drivers only");
}
