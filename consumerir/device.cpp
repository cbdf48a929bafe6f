/*
 * Creates and frees the transmitter device record. consumerir_open checks the requested name and
 * the out pointer, then allocates a zeroed record. It fills in the tag, the owning module, close
 * and the three transmit-side methods, and hands back the address of its common header.
 * consumerir_close frees through that header, which works only because the header sits at offset
 * 0.
 */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "consumerir_device.h"
#include "ir_log.h"
#include "ir_messages.h"

// The framework hands back &record->common, and close frees the record from it.
static_assert(offsetof(consumerir_device_t, common) == 0);
// These assertions pin where the framework finds transmit and the record's size. A header that
// moves either breaks the build instead of the calls.
static_assert(offsetof(consumerir_device_t, transmit) == 120);
static_assert(sizeof(consumerir_device_t) == 184);
static_assert(offsetof(consumerir_module_t, common) == 0);

hw_module_methods_t consumerir_module_methods = {
    .open = consumerir_open,
};

extern "C" int consumerir_open(const hw_module_t* module, const char* name,
                               hw_device_t** device) {
  // A wrong or null name returns -EINVAL before anything else and logs nothing. Only an exact
  // match is accepted.
  if (name == nullptr || strcmp(name, kTransmitterName) != 0) return -EINVAL;
  if (device == nullptr) {
    IR_LOG_ERROR(kMsgNullDeviceOnOpen);
    return -EINVAL;
  }
  auto* dev = static_cast<consumerir_device_t*>(malloc(sizeof(consumerir_device_t)));
  if (dev == nullptr) {
    IR_LOG_ERROR(kMsgCannotAllocateDevice);
    return -ENOMEM;
  }
  // Zeroing first leaves the version and all reserved fields at zero, which the probe checks.
  memset(dev, 0, sizeof *dev);
  dev->common.tag = HARDWARE_DEVICE_TAG;
  dev->common.version = 0;
  // The cast is needed because hw_device_t stores a non-const module pointer. The record only
  // keeps the pointer.
  dev->common.module = const_cast<hw_module_t*>(module);
  dev->common.close = consumerir_close;
  dev->transmit = consumerir_transmit;
  dev->get_num_carrier_freqs = consumerir_get_num_carrier_freqs;
  dev->get_carrier_freqs = consumerir_get_carrier_freqs;
  *device = &dev->common;
  return 0;
}

extern "C" int consumerir_close(hw_device_t* device) {
  // common is the record's first member, so its address is the record's.
  free(reinterpret_cast<consumerir_device_t*>(device));
  return 0;
}
