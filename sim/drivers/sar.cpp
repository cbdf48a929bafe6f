// /dev/sar: the SAR sensor (ioctl type 0x91).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <cstddef>

#include "driver_state.h"
#include "nodes.h"

namespace sim {
namespace {

constexpr uint32_t kType = 0x91;
constexpr size_t kCalibrationWords = 6;

// The register access record: what to do, which register, its value.
struct RegisterAccess {
  int32_t action;
  uint32_t address;
  uint32_t value;  // to write; the register's value after a read
};
static_assert(sizeof(RegisterAccess) == 12 && offsetof(RegisterAccess, value) == 8);
constexpr int32_t kRead = 1;
constexpr int32_t kWrite = 2;

void ServeRegister(Call& call) {
  Payload record = call.argument.Follow(0, sizeof(RegisterAccess));
  RegisterAccess access;
  memcpy(&access, record.bytes(), sizeof access);
  char in[96];
  snprintf(in, sizeof in, "action=%d address=%u reg_data=%u", access.action, access.address, access.value);
  call.trace.in = in;
  std::string key = "sar.reg." + std::to_string(access.address);
  if (access.action == kRead) {
    // A register never written reads 0x100 + its address.
    access.value = call.state.Get(key).empty() ? 0x100 + access.address
                                               : static_cast<uint32_t>(call.state.GetInt(key));
    memcpy(record.bytes(), &access, sizeof access);
    call.trace.out = "reg_data=" + std::to_string(access.value);
  } else if (access.action == kWrite) {
    call.state.SetInt(key, access.value);
  } else {
    throw Fault{EINVAL};
  }
}

void ServeCalibrate(Call& call) {
  call.state.Set("sar.cali", call.state.Get("sar.cali_result"));
  call.state.Count("sar.calibrations");
}

constexpr Request kRequests[] = {
    {IoctlNumber(kIoctlWrite, kType, 0x01, 4), "SAR_SET_POWER", [](Call& c) { c.SetWord("sar.power"); }},
    // Three words: stage 1 in the upper half, stage 0 in the lower.
    {IoctlNumber(kIoctlRead, kType, 0x02, 12), "SAR_READ", [](Call& c) { c.AnswerSampleWords(3); },
     "6553650,6553650,6553650"},
    // Six words into the caller's 512-byte buffer.
    {IoctlNumber(kIoctlRead, kType, 0x03, 12), "SAR_GET_CALI",
     [](Call& c) { c.AnswerWords(c.state.GetWords("sar.cali", kCalibrationWords)); }},
    // Null argument.
    {IoctlNumber(kIoctlNone, kType, 0x04, 0), "SAR_CALIBRATE", ServeCalibrate, nullptr,
     "persist.vendor.sensors_sar_calibrate"},
    {IoctlNumber(kIoctlReadWrite, kType, 0x05, 12), "SAR_REG_ACCESS", ServeRegister},
};

constexpr StateDefault kDefaults[] = {
    {"sar.cali", "0,0,0,0,0,0"},
    {"sar.cali_result", "100,200,300,400,500,600"},  // what a calibration yields
};

}  // namespace

constinit const NodeDriver kSarNode = {
    "/dev/sar", "P: /devices/virtual/misc/sar\nN: sar\nE: SUBSYSTEM=misc\nA: dev=10:64\n", kRequests,
    kDefaults};

}  // namespace sim
