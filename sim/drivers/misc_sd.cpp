// /dev/misc-sd: the SD/MMC misc driver; its one request reads the eMMC's CID.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <cstddef>

#include "driver_state.h"
#include "nodes.h"
#include "register_layouts.h"

namespace sim {
namespace {

// The request record: what to do, how many bytes, and where they go.
constexpr size_t kRecordBytes = 112;
constexpr size_t kOperationAt = 0;
constexpr size_t kByteCountAt = 16;
constexpr size_t kBufferAddressAt = 24;
constexpr uint32_t kGetCid = 4;

void ServeGetCid(Call& call) {
  Payload record = call.argument.Follow(0, kRecordBytes);
  uint32_t operation, byte_count;
  memcpy(&operation, record.bytes() + kOperationAt, sizeof operation);
  memcpy(&byte_count, record.bytes() + kByteCountAt, sizeof byte_count);
  char in[64];
  snprintf(in, sizeof in, "operation=%u bytes=%u", operation, byte_count);
  call.trace.in = in;
  if (operation != kGetCid || byte_count < kCidBytes) throw Fault{EINVAL};
  Payload cid = record.Follow(kBufferAddressAt, kCidBytes);
  uint8_t bytes[kCidBytes] = {};
  std::string name = call.state.Get("misc_sd.pnm");
  name.resize(6, ' ');
  bytes[kManufacturerAt] = static_cast<uint8_t>(call.state.GetInt("misc_sd.mid"));
  for (size_t i = 0; i < 6; ++i) bytes[kProductNameAt[i]] = static_cast<uint8_t>(name[i]);
  bytes[kRevisionAt] = static_cast<uint8_t>(call.state.GetInt("misc_sd.prv"));
  memcpy(cid.bytes(), bytes, sizeof bytes);
  char out[2 * kCidBytes + 1] = "";
  for (size_t i = 0; i < kCidBytes; ++i) snprintf(out + 2 * i, 3, "%02x", bytes[i]);
  call.trace.out = out;
}

// The driver's number is a bare 4, not an encoded one.
constexpr Request kRequests[] = {{4, "MISC_SD_GET_CID", ServeGetCid}};

constexpr StateDefault kDefaults[] = {
    {"misc_sd.mid", "21"}, {"misc_sd.pnm", "3H6CAB"}, {"misc_sd.prv", "1"}};

}  // namespace

constinit const NodeDriver kMiscSdNode = {
    "/dev/misc-sd", "P: /devices/virtual/misc/misc-sd\nN: misc-sd\nE: SUBSYSTEM=misc\nA: dev=10:66\n",
    kRequests, kDefaults};

}  // namespace sim
