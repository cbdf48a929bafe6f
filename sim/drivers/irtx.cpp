// /dev/irtx: the IR transmitter (ioctl type 'R'); the wave record arrives
// by write().
#include <stdio.h>

#include "driver_state.h"
#include "nodes.h"

namespace sim {
namespace {

constexpr uint32_t kType = 'R';

void ServeDutyCycle(Call& call) {
  char hex[16];
  snprintf(hex, sizeof hex, "0x%x", static_cast<uint32_t>(call.ReadWord()));
  call.trace.in = hex;
  call.state.Set("irtx.duty", hex);
}

// The write's bytes are already in the trace as hex words, its length as
// the result.
void ServeWave(Call& call) {
  call.state.Set("irtx.wave", call.trace.in);
  call.state.SetInt("irtx.wave_bytes", call.trace.result);
  call.state.Count("irtx.writes");
}

constexpr Request kRequests[] = {
    {IoctlNumber(kIoctlWrite, kType, 0, 4), "IRTX_IOC_SET_CARRIER_FREQ", [](Call& c) { c.SetWord("irtx.carrier"); }},
    {IoctlNumber(kIoctlRead, kType, 1, 4), "IRTX_IOC_GET_SOLUTION_TYPE",
     [](Call& c) { c.AnswerWords({static_cast<int32_t>(c.state.GetInt("irtx.solution"))}); }},
    {IoctlNumber(kIoctlWrite, kType, 2, 4), "IRTX_IOC_SET_DUTY_CYCLE", ServeDutyCycle},
};

constexpr Request kWrite = {0, "write", ServeWave};

constexpr StateDefault kDefaults[] = {{"irtx.solution", "0"}};

}  // namespace

constinit const NodeDriver kIrtxNode = {
    "/dev/irtx", "P: /devices/virtual/misc/irtx\nN: irtx\nE: SUBSYSTEM=misc\nA: dev=10:65\n", kRequests,
    kDefaults, &kWrite};

}  // namespace sim
