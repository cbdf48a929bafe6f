// The calibration records of NVRAM files 12 and 18, read and written by
// every routine that moves them (calibrix's four, libtarvo's and libmerlo's
// two each, the libraries loaded as the phone loads them), while the NVRAM
// service reports any record size and count, and the record may also be
// refused, unreadable, unwritable or cut short. Invariants: no routine moves
// more than its 12-byte image (AddressSanitizer watches the buffers); a
// record with less room than the image is refused, reading and writing, and
// leaves the stored record byte-identical; a write that succeeds stores
// exactly the image; a read that succeeds gives exactly the stored values.
#include <dlfcn.h>
#include <unistd.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "nvram/hwm_data.h"
#include "nvram_record.h"
#include "temporary_phone.h"

// Every write routine ends with sync(). Done for real thousands of times a
// second, it would flush every file system of the machine each time; the
// records are checked through the page cache, so here it does nothing. The
// program exports it (CMakeLists.txt), so the loaded libraries get it too.
extern "C" void sync() noexcept {}

namespace {

using Routine = int (*)(HwmData*);

struct Library {
  Routine read;
  Routine write;
};

Library Load(const char* path, const char* read_name, const char* write_name) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  FUZZ_CHECK(handle != nullptr, "%s", dlerror());
  Library library{reinterpret_cast<Routine>(dlsym(handle, read_name)),
                  reinterpret_cast<Routine>(dlsym(handle, write_name))};
  FUZZ_CHECK(library.read != nullptr && library.write != nullptr, "%s lacks its record routines", path);
  return library;
}

TemporaryPhone& Phone() {
  static TemporaryPhone phone;
  return phone;
}

enum class Program { kCalibrix, kTarvo, kMerlo };

struct Case {
  Program program;
  int lid;
  bool write;
};

constexpr Case kCases[] = {
    {Program::kCalibrix, PROX_CALI_LID, false}, {Program::kCalibrix, PROX_CALI_LID, true},
    {Program::kCalibrix, ACC_CALI_LID, false},  {Program::kCalibrix, ACC_CALI_LID, true},
    {Program::kTarvo, PROX_CALI_LID, false},    {Program::kTarvo, PROX_CALI_LID, true},
    {Program::kMerlo, PROX_CALI_LID, false},    {Program::kMerlo, PROX_CALI_LID, true},
};

int Run(const Case& c, HwmData* record) {
  static const Library tarvo = Load(VENDOR_TARVO_LIBRARY, "_Z10read_nvramP7HwmData", "_Z11write_nvramP7HwmData");
  static const Library merlo = Load(VENDOR_MERLO_LIBRARY, "read_nvram", "write_nvram");
  switch (c.program) {
    case Program::kCalibrix:
      if (c.lid == ACC_CALI_LID) return c.write ? gsensor_write_nvram(record) : gsensor_read_nvram(record);
      return c.write ? write_nvram(record) : read_nvram(record);
    case Program::kTarvo:
      return c.write ? tarvo.write(record) : tarvo.read(record);
    case Program::kMerlo:
      return c.write ? merlo.write(record) : merlo.read(record);
  }
  return 0;
}

std::vector<uint8_t> Image(const int32_t words[3]) {
  std::vector<uint8_t> bytes(kCaliImageBytes);
  memcpy(bytes.data(), words, bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Case& c = kCases[input.ConsumeIntegralInRange<size_t>(0, std::size(kCases) - 1)];
  // Mostly small sizes and counts, where the image's edge is; sometimes any.
  const int rec_size = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 24) : input.ConsumeIntegralInRange(0, INT32_MAX);
  const int rec_num = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 4) : input.ConsumeIntegralInRange(0, INT32_MAX);
  static const char* const kOtherRules[] = {"", "deny", "unreadable", "unwritable", "short"};
  const std::string other = input.ConsumeBool() ? kOtherRules[input.ConsumeIntegralInRange(1, 4)] : "";
  const bool backup_fails = input.ConsumeBool();
  int32_t stored[3];
  int32_t values[3];
  for (int32_t& word : stored) word = input.ConsumeIntegral<int32_t>();
  for (int32_t& word : values) word = input.ConsumeIntegral<int32_t>();

  const std::string lid = std::to_string(c.lid);
  std::string rules = lid + " size " + std::to_string(rec_size) + "\n" + lid + " count " + std::to_string(rec_num) + "\n";
  if (!other.empty()) rules += lid + " " + other + "\n";
  if (backup_fails) rules += "backup fail\n";
  Phone().SetNvramRules(rules);
  const std::vector<uint8_t> before = Image(stored);
  Phone().Write(Phone().RecordPath(c.lid), before);

  // A read leaves slot 0 alone, and the rest too when nothing is granted.
  constexpr int32_t kUnread = 0x11111111;
  HwmData record{};
  for (int32_t& slot : record.slot) slot = kUnread;
  const bool accelerometer = c.lid == ACC_CALI_LID;
  if (c.write) {
    if (accelerometer) {
      // Float values from the input's words: any bit pattern, NaN included.
      memcpy(&record.x, &values[0], sizeof record.x);
      memcpy(&record.y, &values[1], sizeof record.y);
      memcpy(&record.z, &values[2], sizeof record.z);
    } else {
      record.offset_ct = values[0];
      record.offset_3cm = values[1];
      record.offset_5cm = values[2];
    }
  }
  const HwmData given = record;
  const int result = Run(c, &record);
  const std::vector<uint8_t> after = Phone().Read(Phone().RecordPath(c.lid));
  const bool holds = static_cast<long long>(rec_size) * rec_num >= kCaliImageBytes;
  const char* name = c.program == Program::kCalibrix ? "calibrix" : c.program == Program::kTarvo ? "libtarvo" : "libmerlo";
  const bool calibrix = c.program == Program::kCalibrix;

  if (c.write) {
    if (other == "deny" || other == "unwritable" || !holds) {
      FUZZ_CHECK(result < 0, "%s: write of file %d (%d x %d bytes, %s) gave %d", name, c.lid, rec_size, rec_num,
                 other.c_str(), result);
      FUZZ_CHECK(after == before, "%s: a refused write of file %d changed the record", name, c.lid);
      return 0;
    }
    FUZZ_CHECK(result == (backup_fails ? 1 : 0), "%s: write of file %d gave %d", name, c.lid, result);
    int32_t image[3] = {given.offset_ct, given.offset_3cm, given.offset_5cm};
    if (accelerometer) {
      image[0] = acc_count_from_value(given.x);
      image[1] = acc_count_from_value(given.y);
      image[2] = acc_count_from_value(given.z);
    }
    FUZZ_CHECK(after == Image(image), "%s: file %d does not hold the image written", name, c.lid);
    return 0;
  }

  FUZZ_CHECK(after == before, "%s: a read changed file %d", name, c.lid);
  const int first = accelerometer ? 0 : 1;  // the slots a read fills
  if (other == "deny") {
    FUZZ_CHECK(result < 0, "%s: read of a refused file gave %d", name, result);
    for (int32_t slot : record.slot) FUZZ_CHECK(slot == kUnread, "%s: slots set without a record", name);
    return 0;
  }
  // The libraries take a short read as it comes; only calibrix refuses it.
  if (other == "short" && !calibrix && holds) return 0;
  if (!holds || other == "unreadable" || other == "short") {
    // Deliberate in the libraries: a failed read returns 0.
    FUZZ_CHECK(result == (calibrix ? -1 : 0), "%s: failed read of file %d (%d x %d bytes, %s) gave %d", name, c.lid,
               rec_size, rec_num, other.c_str(), result);
    for (int i = first; i < first + 3; ++i)
      FUZZ_CHECK(record.slot[i] == 0, "%s: slot %d read from file %d of %d x %d bytes (%s)", name, i, c.lid, rec_size,
                 rec_num, other.c_str());
    return 0;
  }
  FUZZ_CHECK(result == 0, "%s: read of file %d gave %d", name, c.lid, result);
  FUZZ_CHECK(record.slot[0] == kUnread || accelerometer, "%s: slot 0 changed by a read", name);
  if (accelerometer) {
    FUZZ_CHECK(record.x == acc_value_from_count(stored[0]) && record.y == acc_value_from_count(stored[1]) &&
                   record.z == acc_value_from_count(stored[2]),
               "calibrix: file 12 read back other values");
  } else {
    FUZZ_CHECK(record.offset_ct == stored[0] && record.offset_3cm == stored[1] && record.offset_5cm == stored[2],
               "%s: file 18 read back other values", name);
  }
  return 0;
}
