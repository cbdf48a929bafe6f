// /dev/gsensor: the accelerometer (ioctl type 0x85).
#include "driver_state.h"
#include "nodes.h"

namespace sim {
namespace {

constexpr uint32_t kType = 0x85;

std::vector<int32_t> Calibration(const DriverState& state) {
  return {static_cast<int32_t>(state.GetInt("gsensor.cali_x")),
          static_cast<int32_t>(state.GetInt("gsensor.cali_y")),
          static_cast<int32_t>(state.GetInt("gsensor.cali_z"))};
}

void ServeStaticCalibration(Call& call) {
  for (const char* axis : {"x", "y", "z"})
    call.state.Set(std::string("gsensor.cali_") + axis, call.state.Get(std::string("gsensor.static_") + axis));
  call.state.Count("gsensor.static_starts");
  // The request carries no size: the tool hands one word (1), the
  // calibration library a zeroed 128-byte text buffer that the driver
  // fills. Which of the two this phone's driver does is its state
  // "gsensor.start_reply": "word" (default) or "text".
  if (call.state.Get("gsensor.start_reply") == "text") {
    std::vector<int32_t> cali = Calibration(call.state);
    call.AnswerText(HexText(cali[0], cali[1], cali[2]));
  } else {
    call.trace.in = std::to_string(call.ReadWord());
  }
}

constexpr Request kRequests[] = {
    // Encoded without a payload, yet handed one word.
    {IoctlNumber(kIoctlNone, kType, 0x01, 0), "ACC_SET_POWER", [](Call& c) { c.SetWord("gsensor.power"); }},
    // Declares 4 bytes, fills 128.
    {IoctlNumber(kIoctlRead, kType, 0x03, 4), "ACC_READ_TEXT", [](Call& c) { c.AnswerSampleText(); },
     "0,0,9807"},
    // Encoded as a write; answers three words.
    {IoctlNumber(kIoctlWrite, kType, 0x07, 12), "ACC_GET_CALI",
     [](Call& c) { c.AnswerWords(Calibration(c.state)); }},
    {IoctlNumber(kIoctlNone, kType, 0x09, 0), "ACC_START_STATIC_CALI", ServeStaticCalibration, nullptr,
     "persist.vendor.sensors_accel_calibrate"},
};

// What a static calibration yields, in thousandths.
constexpr StateDefault kDefaults[] = {
    {"gsensor.static_x", "12"}, {"gsensor.static_y", "-8"}, {"gsensor.static_z", "30"}};

}  // namespace

constinit const NodeDriver kGsensorNode = {
    "/dev/gsensor", "P: /devices/virtual/misc/gsensor\nN: gsensor\nE: SUBSYSTEM=misc\nA: dev=10:61\n",
    kRequests, kDefaults};

}  // namespace sim
