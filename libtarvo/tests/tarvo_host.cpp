// Runs libtarvo's code on the phone for the tests: each command calls one
// function and prints its result after whatever the library printed.
//   tarvo_host <command> [args] [, <command> [args]]...
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "device_access.h"
#include "libtarvo/tarvo.h"
#include "sensor_table.h"

namespace {

using Args = std::vector<std::string>;

// Parses with base 0, so "0x10" reads as hex and "010" as octal; a missing argument gives the
// fallback, and text that is not a number gives 0.
long Number(const Args& args, size_t index, long fallback = 0) {
  return index < args.size() ? strtol(args[index].c_str(), nullptr, 0) : fallback;
}

void PrintRecord(const HwmData& record) {
  printf("slots=%d,%d,%d,%d\n", record.slot[0], record.slot[1], record.slot[2], record.slot[3]);
}

int Run(const Args& args) {
  const std::string& command = args[0];
  if (command == "ioctl") {  // node request [word]
    // Only the first word takes the optional argument; the other 31 words start at zero.
    int32_t buffer[32] = {static_cast<int32_t>(Number(args, 3))};
    // The word "null" passes a null node, so the library's handling of a missing node can be seen.
    const char* node = args[1] == "null" ? nullptr : args[1].c_str();
    printf("rc=%d\n", sensor_do_ioctl(node, static_cast<unsigned long>(Number(args, 2)), buffer));
  } else if (command == "register") {  // action address [data]
    REGISTER_DATA data{static_cast<int32_t>(Number(args, 1)), static_cast<uint32_t>(Number(args, 2)),
                       static_cast<uint32_t>(Number(args, 3))};
    int rc = sensor_rw_register(SENSOR_SAR, &data);
    printf("rc=%d reg_data=%u\n", rc, data.reg_data);
  } else if (command == "measure") {  // type
    // Prefilled with a marker pattern, so any word the library leaves unwritten prints as
    // 0xaaaaaaaa.
    uint32_t words[3] = {0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu};
    int rc = sensor_measure(static_cast<SensorType>(Number(args, 1)), words);
    printf("rc=%d words=%#x,%#x,%#x\n", rc, words[0], words[1], words[2]);
  } else if (command == "read_reg") {  // address
    // The value starts at 12345, so an unchanged value shows that nothing was stored. The leading
    // newline keeps the result off any line the library left unfinished.
    SAR_REG reg{static_cast<int32_t>(Number(args, 1)), 12345};
    int rc = sar_read_reg(&reg);
    printf("\nrc=%d value=%d\n", rc, reg.value);
  } else if (command == "write_reg") {  // address value
    SAR_REG reg{static_cast<int32_t>(Number(args, 1)), static_cast<int32_t>(Number(args, 2))};
    printf("rc=%d\n", sar_write_reg(&reg));
  } else if (command == "dump") {
    // Count and values start at -7 and null. "untouched" means sar_dump never set values, and
    // "library" means it pointed them at the SAR row's register buffer in the sensor table.
    SAR_DUMP_DATA dump{-7, nullptr};
    int rc = sar_dump(&dump);
    const uint32_t* buffer = sensor_info_table[SENSOR_SAR].register_values;
    printf("rc=%d count=%d values=%s buffer=", rc, dump.count,
           dump.values == nullptr ? "untouched" : dump.values == buffer ? "library" : "other");
    // Prints every register slot of that buffer, with commas between them.
    for (int i = 0; i < kSarRegisterCount; ++i) printf(i ? ",%u" : "%u", buffer[i]);
    printf("\n");
  } else if (command == "sar_cali") {  // flag
    unsigned char flag = static_cast<unsigned char>(Number(args, 1));
    printf("rc=%d\n", sar_cali(&flag));
  } else if (command == "sar_measure") {
    printf("rc=%d\n", sar_measure(nullptr));
  } else if (command == "psensor_measure" || command == "lsensor_measure") {  // [null]
    bool null = args.size() > 1 && args[1] == "null";
    // Both results start at -1, so a result the library does not write stays visible.
    double result[2] = {-1, -1};
    int rc = command == "psensor_measure" ? psensor_measure(null ? nullptr : result)
                                          : lsensor_measure(null ? nullptr : result);
    printf("rc=%d result=%.3f,%.3f\n", rc, result[0], result[1]);
  } else if (command == "ps_save") {  // value kind mode
    // Passes only the first character of the kind word.
    printf("rc=%d\n", Ps_save_to_nvram(static_cast<unsigned short>(Number(args, 1)), args[2][0],
                                       static_cast<int>(Number(args, 3))));
  } else if (command == "read_nvram") {
    // Slot 0 starts at 77 and the others at 55, so any slot read_nvram does not fill keeps a
    // visible marker.
    HwmData record{};
    record.slot[0] = 77;
    record.slot[1] = record.slot[2] = record.slot[3] = 55;
    printf("rc=%d ", read_nvram(&record));
    PrintRecord(record);
  } else if (command == "write_nvram") {  // ct 3cm 5cm
    HwmData record{};
    record.offset_ct = static_cast<int32_t>(Number(args, 1));
    record.offset_3cm = static_cast<int32_t>(Number(args, 2));
    record.offset_5cm = static_cast<int32_t>(Number(args, 3));
    printf("rc=%d\n", write_nvram(&record));
  } else if (command == "delay") {  // milliseconds
    printf("rc=%d\n", sensor_delay(static_cast<int>(Number(args, 1))));
  } else {
    fprintf(stderr, "tarvo_host: unknown command %s\n", command.c_str());
    return 2;
  }
  // Flushing after each command puts its output before whatever the next command's library call
  // prints.
  fflush(stdout);
  return 0;
}

}  // namespace

// Lone "," words split the arguments into groups, and each group runs as one command in order.
// Empty groups are skipped, and an unknown command stops the rest with exit status 2.
int main(int argc, char** argv) {
  Args command;
  // Letting i reach argc treats the end as a final separator, so the last group runs.
  for (int i = 1; i <= argc; ++i) {
    if (i == argc || strcmp(argv[i], ",") == 0) {
      if (command.empty()) continue;
      if (Run(command) != 0) return 2;
      command.clear();
    } else {
      command.push_back(argv[i]);
    }
  }
  return 0;
}
