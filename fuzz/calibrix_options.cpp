// calibrix: the command line, as a station types it, parsed into the run's
// settings. Invariants: the result is 0 or getopt's '?'; the proximity step
// is 0 or 3, the factory and test-exit flags 0 or 1; every text setting is
// its default or points into one of the arguments, never elsewhere.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "settings.h"

namespace {

// The settings' values before any option, as the program starts.
void ResetSettings() {
  verb = "";
  sensor_type = '\0';
  sample_count = 1;
  sample_interval_ms = 0;
  factory_flag = 0;
  prox_cali_mode = 0;
  light_word = "";
  proximity_word = "";
  test_exit_mode = 0;
  optind = 0;  // glibc: start getopt afresh, including its place inside a word
}

bool PointsIntoAnArgument(const char* text, const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (text >= word.data() && text <= word.data() + word.size()) return true;
  return false;
}

std::string Word(FuzzedDataProvider& input) {
  static const char* const kWords[] = {"-w", "-t", "-c", "-i", "-f", "-m", "-x", "-r", "-s", "-d", "-k",
                                       "--", "-", "-sw", "-wcalibration", "3cm", "0cm", "p", "1"};
  if (input.ConsumeBool()) return kWords[input.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
  return input.ConsumeRandomLengthString(24).c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> words = {"calibrix"};
  while (input.remaining_bytes() > 0 && words.size() < 16) words.push_back(Word(input));
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ResetSettings();
  const int result = parse_options(static_cast<int>(words.size()), argv.data());

  FUZZ_CHECK(result == 0 || result == '?', "result %d", result);
  FUZZ_CHECK(prox_cali_mode == 0 || prox_cali_mode == 3, "proximity step %d", prox_cali_mode);
  FUZZ_CHECK(factory_flag == 0 || factory_flag == 1, "factory flag %d", factory_flag);
  FUZZ_CHECK(test_exit_mode == 0 || test_exit_mode == 1, "test exit mode %d", test_exit_mode);
  for (const char* text : {verb, light_word, proximity_word})
    FUZZ_CHECK(*text == '\0' || PointsIntoAnArgument(text, words), "a setting points outside the arguments");
  if (sensor_type != '\0') {
    bool found = false;
    for (const std::string& word : words) found = found || word.find(sensor_type) != std::string::npos;
    FUZZ_CHECK(found, "sensor letter %c is in no argument", sensor_type);
  }
  return 0;
}
