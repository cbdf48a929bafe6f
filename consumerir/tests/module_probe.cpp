// Loads the consumer IR module through the hardware-module loader, as the
// framework does, and prints what it finds, one fact a line.
//
//   consumerir_module_probe module
//   consumerir_module_probe open <name> | open-null
//   consumerir_module_probe pair
//   consumerir_module_probe freqs <len>
//   consumerir_module_probe transmit <carrier> <pattern_len> <entry>...
#include <hardware/consumerir.h>
#include <hardware/hardware.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// The module is found through the loader by its consumer IR id, so the file is chosen as the
// framework would choose it. The loader's result is printed, and any nonzero result yields null.
const hw_module_t* Load() {
  const hw_module_t* module = nullptr;
  int result = hw_get_module(CONSUMERIR_HARDWARE_MODULE_ID, &module);
  printf("load %d\n", result);
  return result == 0 ? module : nullptr;
}

// Compares byte by byte and is used for reserved arrays. A size of 0 counts as all zero.
bool AllZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Fields that are pointers print as "set", "missing" or "null" rather than as addresses, so the
// output is the same on every run.
void ShowModule(const hw_module_t* m) {
  printf("tag 0x%x\n", m->tag);
  printf("module_api_version 0x%x\n", m->module_api_version);
  printf("hal_api_version 0x%x\n", m->hal_api_version);
  printf("id %s\nname %s\nauthor %s\n", m->id, m->name, m->author);
  printf("open %s\n", m->methods != nullptr && m->methods->open != nullptr ? "set" : "missing");
  printf("dso %s\n", m->dso != nullptr ? "set" : "null");
  printf("reserved %s\n", AllZero(m->reserved, sizeof m->reserved) ? "zero" : "set");
}

// "same" means the device's module pointer is the exact record the loader returned. Each method
// prints its short name only when non-null.
void ShowDevice(const hw_module_t* module, const consumerir_device_t* d) {
  printf("device tag 0x%x version %u module %s reserved %s\n", d->common.tag, d->common.version,
         d->common.module == module ? "same" : "other",
         AllZero(d->common.reserved, sizeof d->common.reserved) ? "zero" : "set");
  printf("device methods %s %s %s %s, reserved %s\n", d->common.close ? "close" : "-",
         d->transmit ? "transmit" : "-", d->get_num_carrier_freqs ? "num" : "-",
         d->get_carrier_freqs ? "freqs" : "-", AllZero(d->reserved, sizeof d->reserved) ? "null" : "set");
}

// The cast from the header to the full record holds because common is the record's first member.
// The result is null whenever open returns nonzero.
consumerir_device_t* Open(const hw_module_t* module, const char* name) {
  hw_device_t* device = nullptr;
  int result = module->methods->open(module, name, &device);
  printf("open %s %d\n", name, result);
  return result == 0 ? reinterpret_cast<consumerir_device_t*>(device) : nullptr;
}

// Closes the first device and then calls through the second, showing the two records are
// independent. The capacity of 1 limits the range read to the table's first entry.
int Pair(const hw_module_t* module) {
  consumerir_device_t* first = Open(module, CONSUMERIR_TRANSMITTER);
  consumerir_device_t* second = Open(module, CONSUMERIR_TRANSMITTER);
  if (first == nullptr || second == nullptr) return 1;
  printf("distinct %s\n", first != second ? "yes" : "no");
  ShowDevice(module, second);
  printf("close first %d\n", first->common.close(&first->common));
  printf("second num %d\n", second->get_num_carrier_freqs(second));
  consumerir_freq_range_t range[1] = {};
  int count = second->get_carrier_freqs(second, 1, range);
  printf("second freqs %d %d-%d\n", count, range[0].min, range[0].max);
  printf("close second %d\n", second->common.close(&second->common));
  return 0;
}

int Freqs(const hw_module_t* module, size_t len) {
  consumerir_device_t* dev = Open(module, CONSUMERIR_TRANSMITTER);
  if (dev == nullptr) return 1;
  // All ten slots are prefilled with -1, so any slot the module did not write prints as "-1--1".
  consumerir_freq_range_t ranges[10];
  for (auto& r : ranges) r = {-1, -1};
  int count = dev->get_carrier_freqs(dev, len, ranges);
  printf("freqs %d:", count);
  for (const auto& r : ranges) printf(" %d-%d", r.min, r.max);
  printf("\n");
  dev->common.close(&dev->common);
  return 0;
}

// The length is passed separately from the entries, so a length that disagrees with the entry
// count, such as -1, reaches transmit.
int Transmit(const hw_module_t* module, int carrier, int pattern_len,
             const std::vector<int>& entries) {
  consumerir_device_t* dev = Open(module, CONSUMERIR_TRANSMITTER);
  if (dev == nullptr) return 1;
  printf("transmit %d\n", dev->transmit(dev, carrier, entries.data(), pattern_len));
  dev->common.close(&dev->common);
  return 0;
}

}  // namespace

// Exit status is 2 for an unknown command or wrong argument count, and 1 when loading or opening
// fails.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const hw_module_t* module = Load();
  if (module == nullptr) return 1;
  const char* what = argv[1];
  if (strcmp(what, "module") == 0) {
    ShowModule(module);
    return 0;
  }
  if (strcmp(what, "open") == 0 && argc == 3) {
    // open receives the address of a sentinel pointer. If open returns without writing *device,
    // the pointer still points at the sentinel, and the probe prints "unchanged".
    hw_device_t sentinel{};
    hw_device_t* device = &sentinel;
    int result = module->methods->open(module, argv[2], &device);
    printf("open %d %s\n", result, device == &sentinel ? "unchanged" : "set");
    if (result == 0) device->close(device);
    return 0;
  }
  if (strcmp(what, "open-null") == 0) {
    // A null out pointer is passed here, which the module rejects with an error line.
    printf("open %d\n", module->methods->open(module, CONSUMERIR_TRANSMITTER, nullptr));
    return 0;
  }
  if (strcmp(what, "pair") == 0) return Pair(module);
  // The capacity is parsed in base 10. Non-numeric text gives 0.
  if (strcmp(what, "freqs") == 0 && argc == 3) return Freqs(module, strtoul(argv[2], nullptr, 10));
  if (strcmp(what, "transmit") == 0 && argc >= 4) {
    std::vector<int> entries;
    for (int i = 4; i < argc; ++i) entries.push_back(atoi(argv[i]));
    if (entries.empty()) entries.push_back(0);  // a valid address for any length
    return Transmit(module, atoi(argv[2]), atoi(argv[3]), entries);
  }
  return 2;
}
