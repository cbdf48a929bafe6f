// Calls the sensor hardware library as its callers do, one line per step:
//   clear                    "clear <result>"
//   threshold <3cm> <high>   "threshold <result>": "/dev/als_ps" opened
//                            read-only, record {0, 0, 3cm, high}
//   threshold-closed         "threshold-closed <result>" on a closed descriptor
//   gstart | ystart          "<step> <result>": accelerometer or gyroscope
//   gget | yget              "<step> <result> <hex of the 40-byte record>"
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "sensors/sensor_hw_library.h"
#include "sensors/sensor_requests.h"

namespace {

void Threshold(int three_cm, int high) {
  HwmData record;
  memset(&record, 0, sizeof record);
  record.offset_3cm = three_cm;
  record.offset_5cm = high;
  int fd = open(sensor_node::kAlsPs, O_RDONLY);
  printf("threshold %d\n", alsps_set_threshold(fd, &record));
  if (fd >= 0) close(fd);
}

void Get(const char* step, int (*get)(StaticCaliResult*)) {
  StaticCaliResult record;
  memset(&record, 0, sizeof record);
  int result = get(&record);
  printf("%s %d ", step, result);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) printf("%02x", bytes[i]);
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    if (step == "clear") {
      printf("clear %d\n", clear_psensor_calibration());
    } else if (step == "threshold" && i + 2 < argc) {
      Threshold(atoi(argv[i + 1]), atoi(argv[i + 2]));
      i += 2;
    } else if (step == "threshold-closed") {
      HwmData record;
      memset(&record, 0, sizeof record);
      int fd = open(sensor_node::kAlsPs, O_RDONLY);
      if (fd >= 0) close(fd);
      printf("threshold-closed %d\n", alsps_set_threshold(fd, &record));
    } else if (step == "gstart") {
      printf("gstart %d\n", gsensor_start_static_calibration());
    } else if (step == "ystart") {
      printf("ystart %d\n", gyroscope_start_static_calibration());
    } else if (step == "gget") {
      Get("gget", gsensor_get_static_calibration);
    } else if (step == "yget") {
      Get("yget", gyroscope_get_static_calibration);
    } else {
      fprintf(stderr, "gravis_probe: bad step %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}
