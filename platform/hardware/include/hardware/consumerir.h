/*
 * Declares the consumer IR module and device records. A loader finds the module by
 * CONSUMERIR_HARDWARE_MODULE_ID, and the device it opens carries three function pointers: one
 * sends a pattern on a carrier and two list the supported carrier ranges.
 */
#pragma once
// Consumer IR device interface, written from the published interface.
#include <stddef.h>

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONSUMERIR_MODULE_API_VERSION_1_0 HARDWARE_MODULE_API_VERSION(1, 0)
#define CONSUMERIR_HARDWARE_MODULE_ID "consumerir"
#define CONSUMERIR_TRANSMITTER "transmitter"

typedef struct consumerir_freq_range {
  int min;
  int max;
} consumerir_freq_range_t;

typedef struct consumerir_module {
  struct hw_module_t common;
} consumerir_module_t;

typedef struct consumerir_device {
  struct hw_device_t common;
  int (*transmit)(struct consumerir_device* dev, int carrier_freq, const int pattern[],
                  int pattern_len);
  int (*get_num_carrier_freqs)(struct consumerir_device* dev);
  int (*get_carrier_freqs)(struct consumerir_device* dev, size_t len,
                           consumerir_freq_range_t* ranges);
  // Three function pointers plus these five reserved slots put eight pointers after the common
  // header.
  void* reserved[8 - 3];
} consumerir_device_t;

#ifdef __cplusplus
}
#endif
