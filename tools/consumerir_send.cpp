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

// The driver's record of what reached it: the trace entries of the phone
// from `since` on.
std::vector<sim::TraceEntry> PhoneTrace(size_t since) {
  const char* state = getenv(PHONE_STATE_ENV);
  if (state == nullptr) return {};
  std::vector<sim::TraceEntry> trace = sim::ReadTrace(state);
  if (since >= trace.size()) return {};
  return {trace.begin() + static_cast<long>(since), trace.end()};
}

const sim::TraceEntry* FindWrite(const std::vector<sim::TraceEntry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->node == kIrtxNode && it->request == "write") return &*it;
  return nullptr;
}

// Waits briefly for the driver to record the write: its trace line may land
// just after the write returned.
void ShowDriverWords(size_t trace_start) {
  if (getenv(PHONE_STATE_ENV) == nullptr) return;
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::vector<sim::TraceEntry> entries = PhoneTrace(trace_start);
    if (const sim::TraceEntry* write = FindWrite(entries)) {
      std::string words = write->in;
      for (char& c : words)
        if (c == ',') c = ' ';
      printf("words: %s\n", words.c_str());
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
  size_t trace_start = PhoneTrace(0).size();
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
