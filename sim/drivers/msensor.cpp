// /dev/msensor: the magnetometer (ioctl type 0x83).
#include "nodes.h"

namespace sim {
namespace {

constexpr uint32_t kType = 0x83;

constexpr Request kRequests[] = {
    {IoctlNumber(kIoctlWrite, kType, 0x51, 4), "MAG_SET_POWER", [](Call& c) { c.SetWord("msensor.power"); }},
    // Declares 4 bytes, fills 128. The phone calibrates the magnetometer on
    // its own once it is read.
    {IoctlNumber(kIoctlRead, kType, 0x03, 4), "MAG_READ_TEXT", [](Call& c) { c.AnswerSampleText(); },
     "100,-100,500", "persist.vendor.sensors_mag_calibrate"},
};

}  // namespace

constinit const NodeDriver kMsensorNode = {
    "/dev/msensor", "P: /devices/virtual/misc/msensor\nN: msensor\nE: SUBSYSTEM=misc\nA: dev=10:62\n",
    kRequests, {}};

}  // namespace sim
