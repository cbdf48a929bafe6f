// A capture shown as the simulated phone's trace: each record an entry, its
// payloads as the simulated phone's driver of that request shows them.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "capture_bytes.h"
#include "drivers/nodes.h"
#include "drivers/unknown_requests.h"
#include "sim/capture.h"

namespace sim {
namespace {

// Unlike WordAt, this takes a byte offset, and it gives 0 when fewer than four bytes remain there.
uint32_t UnsignedAt(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  if (bytes.size() >= offset + 4) memcpy(&word, bytes.data() + offset, sizeof word);
  return word;
}

// Stops at the end of the bytes instead of padding with zeros: 8 bytes with a count of 3 give two
// words.
std::string Words(const std::string& bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && (i + 1) * 4 <= bytes.size(); ++i)
    text += (i ? "," : "") + std::to_string(WordAt(bytes, i));
  return text;
}

// Two lowercase digits per byte, with no separator.
std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (char c : bytes) {
    snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    text += pair;
  }
  return text;
}

// The MMC command record's fields (the kernel's struct mmc_ioc_cmd).
struct MmcCommand {
  // Only these fields are read, from byte offsets 0, 8, 12, 32, 36 and 40; ReadMmcCommand reads
  // missing bytes as 0.
  int32_t write_flag;
  uint32_t opcode, arg, flags, blksz, blocks;
};
MmcCommand ReadMmcCommand(const std::string& record) {
  return {static_cast<int32_t>(UnsignedAt(record, 0)), UnsignedAt(record, 8), UnsignedAt(record, 12),
          UnsignedAt(record, 32), UnsignedAt(record, 36), UnsignedAt(record, 40)};
}

// The payloads as the simulated phone's driver of that request shows them.
void Decode(const CaptureRecord& record, TraceEntry& entry) {
  // Set by CaptureAsTrace just before this call, so the request's name chooses the layout.
  const std::string& name = entry.request;
  const std::string& in = record.in;
  const std::string& out = record.out;
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (name == n) return true;
    return false;
  };
  if (is({"PROX_SET_POWER", "LIGHT_SET_POWER", "PROX_START_NOCOVER_CALI", "LIGHT_SET_CALI", "LIGHT_SET_ZERO_LUX_CALI",
          "FACTORY_FLAG_SET", "ACC_SET_POWER", "MAG_SET_POWER", "GYRO_SET_POWER", "SAR_SET_POWER",
          "IRTX_IOC_SET_CARRIER_FREQ"})) {
    // Requests that hand the driver one word.
    entry.in = Words(in, 1);
  } else if (is({"PROX_READ_RAW", "LIGHT_READ_LUX", "LIGHT_READ_RAW", "PROX_READ_STATE_OFFSET", "LIGHT_GET_CALI",
                 "IRTX_IOC_GET_SOLUTION_TYPE"})) {
    // Requests answered with one word.
    entry.out = Words(out, 1);
  } else if (is({"ACC_READ_TEXT", "MAG_READ_TEXT", "GYRO_START_STATIC_CALI"})) {
    entry.out = Text(out);
  } else if (is({"ACC_GET_CALI", "GYRO_GET_CALI", "GYRO_READ", "SAR_READ"})) {
    entry.out = Words(out, 3);
  } else if (name == "SAR_GET_CALI") {
    entry.out = Words(out, 6);
  } else if (name == "ACC_START_STATIC_CALI") {
    // A word handed in, or a text answered in the caller's buffer.
    if (out != in) entry.out = Text(out);
    else entry.in = Words(in, 1);
  } else if (name == "PROX_SET_THRESHOLD") {
    entry.in = Words(in, 4);
  } else if (name == "IRTX_IOC_SET_DUTY_CYCLE") {
    char hex[16];
    // The duty cycle is shown as unsigned hexadecimal, not as a signed word.
    snprintf(hex, sizeof hex, "0x%x", UnsignedAt(in, 0));
    entry.in = hex;
  } else if (name == "SAR_REG_ACCESS") {
    char text[96];
    // Action, address and register data sit at byte offsets 0, 4 and 8; only action 1 gets an
    // answer shown, the register's data from the out buffer.
    snprintf(text, sizeof text, "action=%d address=%u reg_data=%u", WordAt(in, 0), UnsignedAt(in, 4), UnsignedAt(in, 8));
    entry.in = text;
    if (WordAt(in, 0) == 1) entry.out = "reg_data=" + std::to_string(UnsignedAt(out, 8));
  } else if (name == "MISC_SD_GET_CID") {
    char text[64];
    // The operation sits at offset 0 and the byte count at offset 16; the CID itself travels in
    // data_out.
    snprintf(text, sizeof text, "operation=%u bytes=%u", UnsignedAt(in, 0), UnsignedAt(in, 16));
    entry.in = text;
    entry.out = Hex(record.data_out);
  } else if (name == "MMC_IOC_CMD") {
    const MmcCommand cmd = ReadMmcCommand(in);
    char text[160];
    snprintf(text, sizeof text, "write_flag=%d opcode=%u arg=%u flags=0x%x blksz=%u blocks=%u", cmd.write_flag,
             cmd.opcode, cmd.arg, cmd.flags, cmd.blksz, cmd.blocks);
    entry.in = text;
    // Opcode 8 read is labelled as the EXT_CSD. For opcode 302 written, the size is computed in 64
    // bits, so 512 * 2048 gives 1048576 without overflowing.
    if (!cmd.write_flag && cmd.opcode == 8) entry.out = "ext_csd";
    else if (cmd.write_flag && cmd.opcode == 302) entry.out = "image bytes=" + std::to_string(uint64_t{cmd.blksz} * cmd.blocks);
  } else if (is({"SAR_CALIBRATE", "PROX_CLEAR_CALI"})) {
    // no payload
  } else {
    // Any request not listed shows its raw arguments as hex.
    entry.in = Hex(in);
    entry.out = Hex(out);
  }
}

// The request's name on that node as the simulated phone knows it; the
// number's text when no driver knows it.
std::string CaptureRequestName(const std::string& path, uint32_t number) {
  const NodeDriver* node = FindNode(path);
  const Request* request = node != nullptr ? FindRequest(*node, number) : nullptr;
  if (request == nullptr) {
    const NodeDriver* owner = OwnerOf(number);
    request = owner != nullptr ? FindRequest(*owner, number) : nullptr;
  }
  return request != nullptr ? request->name : RequestNumberText(number);
}

}  // namespace

// Times are in seconds from the first record: a record 1500000000 ns after it gets 1.5.
std::vector<TraceEntry> CaptureAsTrace(const Capture& capture) {
  std::vector<TraceEntry> entries;
  const int64_t start = capture.records.empty() ? 0 : capture.records.front().nanoseconds;
  for (const CaptureRecord& record : capture.records) {
    TraceEntry entry;
    entry.time = static_cast<double>(record.nanoseconds - start) / 1e9;
    entry.pid = capture.pid;
    entry.node = record.path;
    // Narrowed to int; a read or write result is 64 bits in the record.
    entry.result = static_cast<int>(record.result);
    entry.error = record.error;
    switch (record.kind) {
      case CaptureRecord::kOpen:
        entry.request = "open";
        break;
      case CaptureRecord::kClose:
        entry.request = "close";
        break;
      case CaptureRecord::kPause:
        // A pause is shown on the node "pause", named after its call, with result 0.
        entry.node = "pause";
        entry.request = record.path;
        entry.result = 0;
        entry.pause = record.pause;
        break;
      case CaptureRecord::kRead:
        entry.request = "read";
        // The bytes a read returned are shown as they are, not as hex.
        entry.out = record.bytes;
        break;
      case CaptureRecord::kWrite:
        entry.request = "write";
        // The driver's view of a write: its bytes as hexadecimal words.
        for (size_t i = 0; i + 4 <= record.bytes.size(); i += 4) {
          char hex[16];
          snprintf(hex, sizeof hex, "%s0x%x", i ? "," : "", UnsignedAt(record.bytes, i));
          entry.in += hex;
        }
        break;
      case CaptureRecord::kIoctl:
        entry.code = record.number;
        entry.request = CaptureRequestName(record.path, record.number);
        // Failed ioctls keep empty in and out.
        if (record.result >= 0) Decode(record, entry);
        break;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace sim
