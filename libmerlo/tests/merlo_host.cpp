// Runs libmerlo's calls on the phone, in one process so that the module
// state carries from one call to the next:
//   merlo_host <call> [arguments] [<call> [arguments]]...
// Each call writes one line to standard error, "<call>=<result>", some after
// a line of what they leave behind. Standard output is left to the library.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "merlo/merlo.h"
#include "module_state.h"

namespace {

using Arguments = char**;

// Base 0 accepts decimal, 0x hexadecimal and leading-0 octal; text that does not parse gives 0.
long Number(const char* text) { return strtol(text, nullptr, 0); }

// A kind starting with 'l' selects the light samples; any other kind, 'p' included, selects the
// proximity ones.
double* SamplesOf(const char* kind) {
  return kind[0] == 'l' ? merlo_state::als_raw_data : merlo_state::ps_raw_data;
}

// Expects the kind and then six numbers, and fills the chosen sample array so that variance can
// run on known data.
int Preset(Arguments a) {
  double* samples = SamplesOf(a[0]);
  for (int i = 0; i < merlo_state::kSampleCount; ++i) samples[i] = strtod(a[1 + i], nullptr);
  return 0;
}

int ShowSamples(Arguments a) {
  const double* samples = SamplesOf(a[0]);
  fprintf(stderr, "samples");
  for (int i = 0; i < merlo_state::kSampleCount; ++i) fprintf(stderr, "%c%g", i ? ',' : ' ', samples[i]);
  fprintf(stderr, "\n");
  return 0;
}

// Prints the two state values that variance leaves behind; the result is always 0.
int Variance(Arguments a) {
  variance(SamplesOf(a[0]));
  fprintf(stderr, "raw_data_avg %u raw_variance %.3f\n", merlo_state::raw_data_avg, merlo_state::raw_variance);
  return 0;
}

int ReadNvram(Arguments) {
  HwmData record{};
  record.slot[0] = 7;  // the call leaves slot 0 alone unless the read fails
  int rc = read_nvram(&record);
  fprintf(stderr, "record %d,%d,%d,%d\n", record.slot[0], record.slot[1], record.slot[2], record.slot[3]);
  return rc;
}

int WriteNvram(Arguments a) {
  HwmData record{};
  // The three numbers go into slots 1 to 3; slot 0 stays zero.
  for (int i = 0; i < 3; ++i) record.slot[1 + i] = static_cast<int32_t>(Number(a[i]));
  return write_nvram(&record);
}

int GetAlsCali(Arguments) {
  caliData data{};
  int rc = get_als_cali(&data);
  // get_als_cali sets only slot 2, from the driver's word divided by 1000; slots 0 and 1 stay
  // zero.
  fprintf(stderr, "caliData %.3f,%.3f,%.3f\n", data.slot[0], data.slot[1], data.slot[2]);
  return rc;
}

int SarDump(Arguments) {
  int32_t count = 0;
  // The first argument is never read, so null is passed; count shows what the call stored.
  int rc = sar_dump_corsstalk(nullptr, &count);
  fprintf(stderr, "count %d\n", count);
  return rc;
}

// One command: its name on the command line, how many following words it consumes, and the
// function that is given a pointer to the first of them.
struct Call {
  const char* name;
  int arguments;
  int (*run)(Arguments);
};

// Entries that take a kind or sensor letter use only the first character of that argument.
const Call kCalls[] = {
    {"preset", 7, Preset},
    {"samples", 1, ShowSamples},
    {"variance", 1, Variance},
    {"Get_data", 1, [](Arguments a) { return Get_data(a[0][0]); }},
    {"Prox3cmCalibrate", 0, [](Arguments) { return Prox3cmCalibrate(); }},
    {"ProxUncoverCalibrate", 0, [](Arguments) { return ProxUncoverCalibrate(); }},
    {"Ps_save_to_nvram", 3,
     [](Arguments a) {
       // The value is cut to 16 bits, so 70000 becomes 4464.
       return Ps_save_to_nvram(static_cast<uint16_t>(Number(a[0])), a[1][0], static_cast<int>(Number(a[2])));
     }},
    {"set_to_driver", 0, [](Arguments) { return set_to_driver(); }},
    {"read_nvram", 0, ReadNvram},
    {"write_nvram", 3, WriteNvram},
    {"light_cali", 0, [](Arguments) { return light_cali(); }},
    {"get_ct_value", 0, [](Arguments) { return static_cast<int>(get_ct_value()); }},
    {"get_light_ct", 0, [](Arguments) { return static_cast<int>(get_light_ct()); }},
    {"set_als_cali", 1, [](Arguments a) { return set_als_cali(static_cast<uint16_t>(Number(a[0]))); }},
    {"set_als_0lux_cali", 1,
     [](Arguments a) { return set_als_0lux_cali(static_cast<uint16_t>(Number(a[0]))); }},
    {"get_als_cali", 0, GetAlsCali},
    {"sensor_delay", 1, [](Arguments a) { return sensor_delay(static_cast<int>(Number(a[0]))); }},
    {"acc_cali", 0, [](Arguments) { return acc_cali(); }},
    {"gy_cali", 0, [](Arguments) { return gy_cali(); }},
    {"msensor_cali", 0, [](Arguments) { return msensor_cali(); }},
    {"sar_cali_crosstalk", 0, [](Arguments) { return sar_cali_crosstalk(); }},
    {"sar_read_reg_crosstalk", 1,
     [](Arguments a) { return sar_read_reg_crosstalk(static_cast<int32_t>(Number(a[0]))); }},
    {"sar_write_reg_crosstalk", 2,
     [](Arguments a) {
       return sar_write_reg_crosstalk(static_cast<int32_t>(Number(a[0])), static_cast<int32_t>(Number(a[1])));
     }},
    {"sar_dump_corsstalk", 0, SarDump},
};

}  // namespace

int main(int argc, char** argv) {
  // Walks the words as a sequence of calls, each followed by its own arguments, and stops with
  // exit code 2 at the first unknown name or short argument list; calls already run keep their
  // effects.
  for (int i = 1; i < argc;) {
    const Call* call = nullptr;
    for (const Call& c : kCalls)
      if (strcmp(c.name, argv[i]) == 0) call = &c;
    // argc - i - 1 is how many words follow the call name; for example, "preset l 1 2 3 4 5 6"
    // needs 7 and has exactly 7.
    if (call == nullptr || call->arguments > argc - i - 1) {
      fprintf(stderr, "merlo_host: unknown call or missing arguments at %s\n", argv[i]);
      return 2;
    }
    int rc = call->run(argv + i + 1);
    fprintf(stderr, "%s=%d\n", call->name, rc);
    // Skips the name and its consumed arguments to reach the next call name.
    i += 1 + call->arguments;
  }
  return 0;
}
