// Runs one routine of the calibrix library on the phone, for the routines the
// tool's command line does not reach on its own. The tool's options set the
// same process-wide settings (-m, -s, -c, -w); the routine and its
// arguments follow:
//   calibrix_probe [options] <routine> [arguments]
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "device.h"
#include "light_calibration.h"
#include "motion_calibration.h"
#include "nvram_record.h"
#include "pause.h"
#include "result.h"
#include "sampling.h"
#include "sar_gyro.h"
#include "settings.h"
#include "statistics.h"

namespace {

// Returns exit status 2 for a bad call. A routine that runs ends with 0 and prints its own result,
// so status 2 always means the probe could not pick a routine.
int Usage() {
  fprintf(stderr, "usage: calibrix_probe [options] <routine> [arguments]\n");
  return 2;
}

// Exact string equality, so a routine name must match in full; a prefix or a different case falls
// through to Usage.
bool Is(const char* a, const char* b) { return strcmp(a, b) == 0; }

}  // namespace

int main(int argc, char* argv[]) {
  // parse_options takes the tool's own options and leaves optind at the first argument that is not
  // an option; a routine name is required after it.
  if (parse_options(argc, argv) != 0 || optind >= argc) return Usage();
  const char* routine = argv[optind];
  char** args = argv + optind + 1;
  int count = argc - optind - 1;
  // Past the last argument arg(i) gives an empty string, so arg(0)[0] becomes the NUL letter
  // instead of a read beyond argv.
  auto arg = [&](int i) { return i < count ? args[i] : ""; };

  if (Is(routine, "Get_data")) {
    char type = arg(0)[0];
    int result = Get_data(type);
    // Get_data fills one of two process-wide arrays. The letter p selects the proximity samples
    // and any other letter the light samples. The first six are printed whatever result says.
    const double* samples = type == 'p' ? prox_samples : light_samples;
    printf("result %d samples %g %g %g %g %g %g\n", result, samples[0], samples[1], samples[2],
           samples[3], samples[4], samples[5]);
  } else if (Is(routine, "calibration_get_result")) {
    printf("result %d\n", calibration_get_result(arg(0)[0]));
  } else if (Is(routine, "gsensor_write_nvram")) {
    HwmData data{};
    data.x = strtof(arg(0), nullptr);
    data.y = strtof(arg(1), nullptr);
    data.z = strtof(arg(2), nullptr);
    printf("result %d\n", gsensor_write_nvram(&data));
  } else if (Is(routine, "gsensor_read_nvram")) {
    HwmData data{};
    // The fields start at 7 and 77, so any of them still holding these values in the output was
    // not written by the read.
    data.x = data.y = data.z = 7.0f;
    data.acc_unused = 77;
    int result = gsensor_read_nvram(&data);
    printf("result %d %.4f %.4f %.4f %d\n", result, data.x, data.y, data.z, data.acc_unused);
  } else if (Is(routine, "write_nvram")) {
    HwmData data{};
    data.offset_ct = atoi(arg(0));
    data.offset_3cm = atoi(arg(1));
    data.offset_5cm = atoi(arg(2));
    printf("result %d\n", write_nvram(&data));
  } else if (Is(routine, "read_nvram")) {
    HwmData data{};
    // Every slot starts at 77 for the same reason: a slot still showing 77 was left untouched by
    // read_nvram.
    for (int32_t& slot : data.slot) slot = 77;
    int result = read_nvram(&data);
    printf("result %d %d %d %d %d\n", result, data.slot[0], data.slot[1], data.slot[2],
           data.slot[3]);
  } else if (Is(routine, "close")) {
    // The same number goes to both close routines, so their results can be compared for one
    // descriptor.
    int fd = atoi(arg(0));
    printf("gsensor_close %d\n", gsensor_close(fd));
    printf("msensor_close %d\n", msensor_close(fd));
  } else if (Is(routine, "descriptor0")) {
    // With standard input closed, the node opens as descriptor 0.
    close(0);
    // With descriptor 0 free, the open is expected to return 0, and each read below is then handed
    // that descriptor.
    int fd = alsps_open();
    AlsPsData data{};
    acc_evt event{};
    printf("open %d\n", fd);
    printf("alsps_data_read %d\n", alsps_data_read(fd, &data, 'p'));
    printf("gsensor_data_read %d\n", gsensor_data_read(fd, &event));
    printf("msensor_data_read %d\n", msensor_data_read(fd, &event));
  } else if (Is(routine, "power_contorl")) {
    int fd = alsps_open();
    printf("result %d\n", power_contorl(fd, arg(0)[0], atoi(arg(1))));
  } else if (Is(routine, "alsps_data_read")) {
    int fd = alsps_open();
    // The braces set only the first member to 77 and zero the rest.
    AlsPsData data{77};
    int result = alsps_data_read(fd, &data, arg(0)[0]);
    printf("result %d value %d\n", result, data.value);
  } else if (Is(routine, "set_als_cali")) {
    // The argument is cut to 16 bits before the call, so 200000 arrives as 200000 − 196608 = 3392.
    printf("result %d\n", set_als_cali(static_cast<uint16_t>(atoi(arg(0)))));
  } else if (Is(routine, "sar")) {
    // The three SAR routines with one letter.
    char type = arg(0)[0];
    // All three routines get the same letter; the tests expect any letter but s to be refused with
    // -1 before a driver request.
    printf("get_sar_data %d\n", get_sar_data(type));
    printf("set_sar_cali %d\n", set_sar_cali(type));
    printf("get_sar_cali %d\n", get_sar_cali(type));
  } else if (Is(routine, "calibration_descriptor0")) {
    // Each routine opens its node as descriptor 0 (standard input closed),
    // with no failed call behind it.
    close(0);
    // errno is cleared before each call, so a message ending in "(Success)" shows that no earlier
    // failed call set it.
    errno = 0;
    printf("set_als_cali %d\n", set_als_cali(1000));
    errno = 0;
    printf("set_als_0lux_cali %d\n", set_als_0lux_cali(300));
    errno = 0;
    printf("gsensor_start_static_calibration %d\n", gsensor_start_static_calibration());
    errno = 0;
    printf("set_sar_cali %d\n", set_sar_cali('s'));
    caliData light{};
    // With descriptor 0 this read-back reports an invalid file handle and -22.
    printf("get_als_cali %d\n", get_als_cali(&light));
  } else if (Is(routine, "sensor_delay_s")) {
    printf("result %d\n", sensor_delay_s(atoi(arg(0))));
  } else {
    // An unknown routine name is a bad call and gets status 2, the same as no routine at all.
    return Usage();
  }
  // Every known routine ends with 0; its own result is checked from the printed text.
  return 0;
}
