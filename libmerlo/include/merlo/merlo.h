#pragma once
// Exported surface of libmerlo, the calibration library of the test
// application: light and proximity sampling and calibration, SAR register
// work handed to libtarvo, and the motion-sensor static calibrations.
//
// Every export has a plain (unmangled) name. Statuses are signed 32-bit:
// 0 success, -1 a device or system call failed, -2 a read failed during a
// sample run, -22 invalid descriptor, or a driver request's own result.
#include <cstdint>

#include "merlo/export.h"
#include "merlo/sar_crosstalk.h"
#include "nvram/hwm_data.h"

// Light calibration read-back: get_als_cali fills only the third slot with
// the driver's light factor divided by 1000.
struct caliData {
  float slot[3];
};
static_assert(sizeof(caliData) == 12);

extern "C" {
// Sampling on "/dev/als_ps". `kind` is 'p' (proximity) or 'l' (light); any
// other kind issues no request and succeeds.
MERLO_EXPORT int Get_data(char kind);                    // 0, -1 or -2
MERLO_EXPORT void variance(double* samples);             // six samples
MERLO_EXPORT int power_contorl(int fd, char kind, int on);
MERLO_EXPORT int alsps_data_read(int fd, uint32_t* value, char kind);
MERLO_EXPORT int alsps_open(void);
MERLO_EXPORT int alsps_close(int fd);
MERLO_EXPORT int set_als_cali(uint16_t light_factor);
MERLO_EXPORT int set_als_0lux_cali(uint16_t dark_value);
MERLO_EXPORT int get_als_cali(caliData* data);
MERLO_EXPORT int sensor_delay(int milliseconds);         // below 1000
// Switches a motion sensor on, reads one text answer into the log, switches
// it off again. 0 or -1.
MERLO_EXPORT int openCalCloseSensor(const char* path, uint32_t power_request,
                                    uint32_t read_request);

// Light and proximity calibration.
MERLO_EXPORT int Prox3cmCalibrate(void);
MERLO_EXPORT int ProxUncoverCalibrate(void);
MERLO_EXPORT int light_cali(void);
MERLO_EXPORT uint16_t get_ct_value(void);   // average of the last statistics call
MERLO_EXPORT uint16_t get_light_ct(void);   // last light factor sent to the driver
// mode 3: three-centimetre step; any other mode: crosstalk step.
MERLO_EXPORT int Ps_save_to_nvram(uint16_t value, char kind, int mode);
MERLO_EXPORT int set_to_driver(void);
MERLO_EXPORT int write_nvram(HwmData* record);
MERLO_EXPORT int read_nvram(HwmData* record);

// Motion-sensor static calibrations: 0 or -1.
MERLO_EXPORT int acc_cali(void);
MERLO_EXPORT int gy_cali(void);
MERLO_EXPORT int msensor_cali(void);
}
