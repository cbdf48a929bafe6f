// The hardware-module records match the platform's 64-bit layout: modules
// built elsewhere are loaded and used through them. Checked when compiled.
#include <hardware/consumerir.h>
#include <hardware/hardware.h>

#include <stddef.h>

// The 32-bit tag is at 0, the two 16-bit versions are at 4 and 6, and pointers then follow every 8
// bytes from 8.
static_assert(offsetof(hw_module_t, tag) == 0);
static_assert(offsetof(hw_module_t, module_api_version) == 4);
static_assert(offsetof(hw_module_t, hal_api_version) == 6);
static_assert(offsetof(hw_module_t, id) == 8);
static_assert(offsetof(hw_module_t, name) == 16);
static_assert(offsetof(hw_module_t, author) == 24);
static_assert(offsetof(hw_module_t, methods) == 32);
static_assert(offsetof(hw_module_t, dso) == 40);
// The reserved area runs from 48 to 248, which is 200 bytes, or 25 pointer-sized words.
static_assert(offsetof(hw_module_t, reserved) == 48);
static_assert(sizeof(hw_module_t) == 248);

static_assert(offsetof(hw_module_methods_t, open) == 0);
static_assert(sizeof(hw_module_methods_t) == 8);

static_assert(offsetof(hw_device_t, tag) == 0);
static_assert(offsetof(hw_device_t, version) == 4);
static_assert(offsetof(hw_device_t, module) == 8);
// The reserved area runs from 16 to 112, which is 96 bytes or 12 words, and is followed by the
// close pointer.
static_assert(offsetof(hw_device_t, reserved) == 16);
static_assert(offsetof(hw_device_t, close) == 112);
static_assert(sizeof(hw_device_t) == 120);

// The device record starts with a whole hw_device_t, so a hw_device_t pointer to it can be used as
// the IR device; transmit therefore starts at 120, the size of hw_device_t.
static_assert(offsetof(consumerir_device_t, common) == 0);
static_assert(offsetof(consumerir_device_t, transmit) == 120);
static_assert(offsetof(consumerir_device_t, get_num_carrier_freqs) == 128);
static_assert(offsetof(consumerir_device_t, get_carrier_freqs) == 136);
// Three function pointers fill 120 to 144, and the reserved area from 144 to 184 is 40 bytes, or
// five words.
static_assert(offsetof(consumerir_device_t, reserved) == 144);
static_assert(sizeof(consumerir_device_t) == 184);

// Two 32-bit fields: the lower bound at 0 and max at 4.
static_assert(sizeof(consumerir_freq_range_t) == 8);
static_assert(offsetof(consumerir_freq_range_t, max) == 4);
static_assert(sizeof(consumerir_module_t) == sizeof(hw_module_t));

static_assert(HARDWARE_MODULE_TAG == 0x48574D54);  // "HWMT"
static_assert(HARDWARE_DEVICE_TAG == 0x48574454);  // "HWDT"
// The major version goes in the high byte and the minor in the low byte, so 1.0 is 0x0100.
static_assert(HARDWARE_MODULE_API_VERSION(1, 0) == 0x0100);
