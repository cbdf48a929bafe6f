// stationkit: whole runs of the tool on a temporary NVRAM, with one to three
// command-line words and the NVRAM service's failure rules (odd record sizes
// and counts, refused, unreadable, unwritable or short records) taken from
// the input. Invariants: a run that does not print "PASS" leaves the three
// records byte-identical, whatever it refused and why; a run that does
// changes one record only, and never its size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "captured_output.h"
#include "command_table.h"
#include "entry.h"
#include "fuzz_check.h"
#include "nvram/hwm_data.h"
#include "temporary_phone.h"

namespace {

constexpr int kLids[] = {PRODUCT_INFO_LID, BT_ADDR_LID, WIFI_ADDR_LID};
// The simulated phone's record sizes, in the order of kLids.
constexpr size_t kRecordBytes[] = {1024, 64, 512};

TemporaryPhone& Phone() {
  static TemporaryPhone phone;
  return phone;
}

// Records as a used phone has them: every byte set, flags and serials readable.
std::vector<uint8_t> Baseline(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> record(bytes);
  for (size_t i = 0; i < bytes; ++i) record[i] = static_cast<uint8_t>('0' + (i * 7 + seed) % 43);
  return record;
}

std::string Rules(FuzzedDataProvider& input) {
  static const char* const kRules[] = {"size", "count", "deny", "unreadable", "unwritable", "short"};
  std::string rules;
  for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
    const int lid = kLids[input.ConsumeIntegralInRange(0, 2)];
    const int rule = input.ConsumeIntegralInRange(0, 5);
    rules += std::to_string(lid) + " " + kRules[rule];
    if (rule <= 1) {  // size or count
      // Mostly near the real sizes and the buffers' edges.
      const int number = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 2100) : input.ConsumeIntegral<int>();
      rules += " " + std::to_string(number);
    }
    rules += "\n";
  }
  return rules;
}

// A command word, a value of the kinds the words take, or any text. Values
// are spelled out here because a fuzzer rarely writes long runs of digits, or
// a "ctrl" list with its position, by itself.
std::string Word(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0: {
      const int row = input.ConsumeIntegralInRange(0, static_cast<int>(unknownCommand));
      return row == unknownCommand ? "getcustornv" : stationkit::kCommandRows[row].word;
    }
    case 1:
    case 2: {
      const char* digits = input.ConsumeBool() ? "0123456789" : "0123456789abcdefABCDEF:";
      const size_t base = strlen(digits);
      std::string value;
      for (int n = input.ConsumeIntegralInRange(0, 32); n > 0; --n)
        value += digits[input.ConsumeIntegralInRange<size_t>(0, base - 1)];
      return value;
    }
    case 3: {
      std::string list = "[t," + std::to_string(input.ConsumeIntegralInRange(-2, 110));
      for (int items = input.ConsumeIntegralInRange(0, 105); items > 0; --items) list += ",x";
      return list + "]";
    }
    default:
      return input.ConsumeRandomLengthString(120);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CapturedOutput output;
  FuzzedDataProvider input(data, size);
  std::vector<std::vector<uint8_t>> before;
  for (size_t i = 0; i < std::size(kLids); ++i) {
    before.push_back(Baseline(kRecordBytes[i], static_cast<uint8_t>(i)));
    Phone().Write(Phone().RecordPath(kLids[i]), before.back());
  }
  Phone().SetNvramRules(Rules(input));
  std::vector<std::string> words = {"stationkit"};
  for (int n = input.ConsumeIntegralInRange(1, 3); n > 0; --n) words.push_back(Word(input).c_str());
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  output.Start();
  stationkit::RunStationKit(static_cast<int>(words.size()), argv.data());
  const std::string printed = output.Text();

  const bool passed = printed.find("PASS\n") != std::string::npos;
  int changed = 0;
  for (size_t i = 0; i < std::size(kLids); ++i) {
    const std::vector<uint8_t> after = Phone().Read(Phone().RecordPath(kLids[i]));
    FUZZ_CHECK(after.size() == before[i].size(), "record %d is now %zu bytes", kLids[i], after.size());
    if (after == before[i]) continue;
    ++changed;
    FUZZ_CHECK(passed, "record %d changed by a run that printed: %s", kLids[i], printed.c_str());
  }
  FUZZ_CHECK(changed <= 1, "%d records changed by one run", changed);
  return 0;
}
