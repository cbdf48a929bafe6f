// /dev/als_ps: the proximity and light sensor (ioctl type 0x84).
#include <string.h>

#include "driver_state.h"
#include "nodes.h"

namespace sim {
namespace {

// The type byte that every request number below carries in bits 15-8. The 16-byte threshold write,
// for example, encodes as (1<<30)|(16<<16)|(0x84<<8)|0x41 = 0x40108441.
constexpr uint32_t kType = 0x84;

// Follow throws Fault{EFAULT} when the record's pointer is null or cannot be resolved, and then no
// key is set. The first two words appear only in the trace.
void ServeThreshold(Call& call) {
  // A calibration record of four words: 0, 0, the 3 cm value, the threshold.
  int32_t slots[4];
  memcpy(slots, call.argument.Follow(0, sizeof slots).bytes(), sizeof slots);
  call.trace.in = WordsText(slots, 4);
  call.state.SetInt("als_ps.threshold_3cm", slots[2]);
  call.state.SetInt("als_ps.threshold_high", slots[3]);
  call.state.SetInt("als_ps.threshold_set", 1);
}

// Zeroes all three keys ServeThreshold sets, the flag included, so the state reads as no threshold
// set. It reads no argument, so the trace has no input.
void ServeClear(Call& call) {
  for (const char* key : {"als_ps.threshold_3cm", "als_ps.threshold_high", "als_ps.threshold_set"})
    call.state.SetInt(key, 0);
}

// The fourth field is the sample answered until a scenario scripts others; the fifth names the
// property that Respond schedules after a non-negative result.
constexpr Request kRequests[] = {
    {IoctlNumber(kIoctlWrite, kType, 0x01, 4), "PROX_SET_POWER",
     [](Call& c) { c.SetWord("als_ps.prox_power"); }},
    {IoctlNumber(kIoctlRead, kType, 0x04, 4), "PROX_READ_RAW", [](Call& c) { c.AnswerSampleWord(); }, "100"},
    {IoctlNumber(kIoctlWrite, kType, 0x05, 4), "LIGHT_SET_POWER",
     [](Call& c) { c.SetWord("als_ps.light_power"); }},
    {IoctlNumber(kIoctlRead, kType, 0x07, 4), "LIGHT_READ_LUX", [](Call& c) { c.AnswerSampleWord(); }, "150"},
    {IoctlNumber(kIoctlRead, kType, 0x08, 4), "LIGHT_READ_RAW", [](Call& c) { c.AnswerSampleWord(); }, "200"},
    {IoctlNumber(kIoctlRead, kType, 0x09, 4), "PROX_READ_STATE_OFFSET",
     [](Call& c) { c.AnswerSampleWord(); }, "0"},
    // Encoded without a payload, yet handed one word.
    {IoctlNumber(kIoctlNone, kType, 0x18, 0), "PROX_START_NOCOVER_CALI",
     [](Call& c) {
       // When SetWord faults on the pointer, Count is never reached, so a failed start is not
       // counted.
       c.SetWord("als_ps.nocover_cali");
       c.state.Count("als_ps.nocover_starts");
     }},
    // Encoded as a write; answers one word into the caller's buffer.
    {IoctlNumber(kIoctlWrite, kType, 0x19, 4), "LIGHT_GET_CALI",
     [](Call& c) { c.AnswerWords({static_cast<int32_t>(c.state.GetInt("als_ps.light_cali"))}); }},
    {IoctlNumber(kIoctlWrite, kType, 0x20, 4), "LIGHT_SET_CALI", [](Call& c) { c.SetWord("als_ps.light_cali"); },
     nullptr, "persist.vendor.sensors_als_light_calibrate"},
    {IoctlNumber(kIoctlWrite, kType, 0x21, 4), "LIGHT_SET_ZERO_LUX_CALI",
     [](Call& c) { c.SetWord("als_ps.zero_lux_cali"); }, nullptr,
     "persist.vendor.sensors_als_blackbox_calibrate"},
    {IoctlNumber(kIoctlWrite, kType, 0x80, 4), "FACTORY_FLAG_SET",
     [](Call& c) { c.SetWord("als_ps.factory_flag"); }},
    // Issued by the sensor hardware library.
    {IoctlNumber(kIoctlNone, kType, 0x40, 0), "PROX_CLEAR_CALI", ServeClear},
    {IoctlNumber(kIoctlWrite, kType, 0x41, 16), "PROX_SET_THRESHOLD", ServeThreshold, nullptr,
     "persist.vendor.sensors_p_three_calibrate"},
};

// The starting value of light_cali, which LIGHT_GET_CALI answers until LIGHT_SET_CALI stores
// another.
constexpr StateDefault kDefaults[] = {{"als_ps.light_cali", "1000"}};

}  // namespace

// There is no write entry, so HandleWrite still accepts a write() to this node but notes it as
// unknown.
constinit const NodeDriver kAlsPsNode = {
    "/dev/als_ps", "P: /devices/virtual/misc/als_ps\nN: als_ps\nE: SUBSYSTEM=misc\nA: dev=10:60\n",
    kRequests, kDefaults};

}  // namespace sim
