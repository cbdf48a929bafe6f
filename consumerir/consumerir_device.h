#pragma once
// Methods of the "transmitter" device. The framework reaches them through
// HMI and the device record; they are not exported by name.
#include <hardware/consumerir.h>
#include <stddef.h>

extern "C" {
int consumerir_open(const hw_module_t* module, const char* name, hw_device_t** device);
int consumerir_close(hw_device_t* device);
int consumerir_transmit(consumerir_device_t* dev, int carrier_freq, const int pattern[],
                        int pattern_len);
int consumerir_get_num_carrier_freqs(consumerir_device_t* dev);
int consumerir_get_carrier_freqs(consumerir_device_t* dev, size_t len,
                                 consumerir_freq_range_t* ranges);
}

inline constexpr char kTransmitterName[] = CONSUMERIR_TRANSMITTER;

// The module's methods table, whose open is consumerir_open.
extern hw_module_methods_t consumerir_module_methods;
