// /dev/gyroscope: the gyroscope (ioctl type 0x86).
#include "driver_state.h"
#include "nodes.h"

namespace sim {
namespace {

constexpr uint32_t kType = 0x86;

// Each axis reads 0 until a static calibration or the state sets it.
std::vector<int32_t> Calibration(const DriverState& state) {
  return {static_cast<int32_t>(state.GetInt("gyroscope.cali_x")),
          static_cast<int32_t>(state.GetInt("gyroscope.cali_y")),
          static_cast<int32_t>(state.GetInt("gyroscope.cali_z"))};
}

// Copies the static_ values into cali_, counts the run, and always answers the new values as text;
// this driver has no word-reply mode.
void ServeStaticCalibration(Call& call) {
  for (const char* axis : {"x", "y", "z"})
    call.state.Set(std::string("gyroscope.cali_") + axis, call.state.Get(std::string("gyroscope.static_") + axis));
  call.state.Count("gyroscope.static_starts");
  std::vector<int32_t> cali = Calibration(call.state);
  call.AnswerText(HexText(cali[0], cali[1], cali[2]));
}

constexpr Request kRequests[] = {
    {IoctlNumber(kIoctlNone, kType, 0x01, 0), "GYRO_SET_POWER", [](Call& c) { c.SetWord("gyroscope.power"); }},
    // Declares 4 bytes, fills three words.
    {IoctlNumber(kIoctlRead, kType, 0x03, 4), "GYRO_READ", [](Call& c) { c.AnswerSampleWords(3); }, "0,0,0"},
    {IoctlNumber(kIoctlNone, kType, 0x0a, 0), "GYRO_START_STATIC_CALI", ServeStaticCalibration},
    // Issued by the sensor hardware library: x, y, z in thousandths.
    {IoctlNumber(kIoctlRead, kType, 0x40, 12), "GYRO_GET_CALI",
     [](Call& c) { c.AnswerWords(Calibration(c.state)); }},
};

// Copied into gyroscope.cali_* by a static calibration; cali_* have no default, so GYRO_GET_CALI
// answers 0,0,0 before the first one.
constexpr StateDefault kDefaults[] = {
    {"gyroscope.static_x", "5"}, {"gyroscope.static_y", "-3"}, {"gyroscope.static_z", "2"}};

}  // namespace

constinit const NodeDriver kGyroscopeNode = {
    "/dev/gyroscope", "P: /devices/virtual/misc/gyroscope\nN: gyroscope\nE: SUBSYSTEM=misc\nA: dev=10:63\n",
    kRequests, kDefaults};

}  // namespace sim
