// Transmits one IR pattern through the consumer IR module the way the
// framework does: load the "consumerir" module, open its "transmitter",
// call transmit, close. On the simulated phone it then prints the words the
// driver received.
//
//   consumerir_send <carrier_hz> <duration_us>...
//   consumerir_send -f <file> <carrier_hz>
#include <hardware/consumerir.h>
#include <hardware/hardware.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ir/irtx_requests.h"
#include "pattern_text.h"
#include "phone_layout.h"
#include "sim/trace_file.h"

namespace {

constexpr int kExitTransmitFailed = 1;
constexpr int kExitUsage = 2;

void Usage() {
  fprintf(stderr,
          "usage: consumerir_send <carrier_hz> <duration_us>...\n"
          "       consumerir_send -f <file> <carrier_hz>\n");
}

struct Request {
  int carrier = 0;
  std::vector<int> pattern;
};

bool ParseArguments(int argc, char** argv, Request* request) {
  int first = 1;
  const char* file = nullptr;
  if (argc > 2 && strcmp(argv[1], "-f") == 0) {
    file = argv[2];
    first = 3;
  }
  if (first >= argc || !ParseInt(argv[first], &request->carrier)) return false;
  std::string text;
  if (file != nullptr) {
    if (first + 1 != argc) return false;
    std::ifstream in(file);
    if (!in) {
      fprintf(stderr, "consumerir_send: cannot read %s\n", file);
      return false;
    }
    std::stringstream contents;
    contents << in.rdbuf();
    text = contents.str();
  } else {
    for (int i = first + 1; i < argc; ++i) text.append(argv[i]).push_back(' ');
  }
  PatternParse parsed = ParsePatternText(text);
  if (!parsed.ok) {
    fprintf(stderr, "consumerir_send: not a duration: %s\n", parsed.error.c_str());
    return false;
  }
  request->pattern = std::move(parsed.entries);
  return true;
}

// The words of the driver's last write from byte `since` of the phone's
// trace on, read entry by entry: earlier transmissions cost nothing.
std::optional<std::string> DriverWrite(const std::string& state, uint64_t since) {
  std::optional<std::string> words;
  sim::ForEachTraceEntry(state, since, [&words](const sim::TraceEntry& entry) {
    if (entry.node == kIrtxNode && entry.request == "write") words = entry.in;
  });
  return words;
}

// Waits briefly for the driver to record the write: its trace line may land
// just after the write returned.
void ShowDriverWords(uint64_t trace_start) {
  const char* state = getenv(PHONE_STATE_ENV);
  if (state == nullptr) return;
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::optional<std::string> words = DriverWrite(state, trace_start)) {
      for (char& c : *words)
        if (c == ',') c = ' ';
      printf("words: %s\n", words->c_str());
      return;
    }
    timespec wait = {0, 10 * 1000 * 1000};
    nanosleep(&wait, nullptr);
  }
  printf("words: none\n");
}

int Transmit(const Request& request) {
  const hw_module_t* module = nullptr;
  int result = hw_get_module(CONSUMERIR_HARDWARE_MODULE_ID, &module);
  if (result != 0) {
    fprintf(stderr, "consumerir_send: cannot load the %s module (%d)\n",
            CONSUMERIR_HARDWARE_MODULE_ID, result);
    return kExitUsage;
  }
  hw_device_t* device = nullptr;
  result = module->methods->open(module, CONSUMERIR_TRANSMITTER, &device);
  if (result != 0) {
    fprintf(stderr, "consumerir_send: cannot open the %s (%d)\n", CONSUMERIR_TRANSMITTER, result);
    return kExitUsage;
  }
  auto* ir = reinterpret_cast<consumerir_device_t*>(device);
  const char* state = getenv(PHONE_STATE_ENV);
  uint64_t trace_start = state != nullptr ? sim::TraceEnd(state) : 0;
  result = ir->transmit(ir, request.carrier, request.pattern.data(),
                        static_cast<int>(request.pattern.size()));
  device->close(device);
  printf("transmit: %d\n", result);
  if (result == 0) ShowDriverWords(trace_start);
  return result == 0 ? 0 : kExitTransmitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (!ParseArguments(argc, argv, &request)) {
    Usage();
    return kExitUsage;
  }
  return Transmit(request);
}
