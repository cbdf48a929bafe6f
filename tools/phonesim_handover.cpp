// phonesim's serve, adb-trust and partition: the server program runs them
// (phonesim_serve.h); HandOverToServer replaces this one with it.
#include <stdexcept>

#include "phonesim_serve.h"

namespace {

[[noreturn]] int HandOver() {
  HandOverToServer();
  throw std::logic_error("phonesim was built without a program to hand serving over to");
}

}  // namespace

int Serve(const Invocation&) { HandOver(); }
int AdbTrust(sim::Phone&, const Words&) { HandOver(); }
int ShowPartition(sim::Phone&, const Words&) { HandOver(); }
