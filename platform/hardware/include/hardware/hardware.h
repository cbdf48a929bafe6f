/*
 * Declares the records a hardware module exports and the device it opens. A loader finds a
 * module's HMI record, checks its tag and id, then calls methods->open to get a device whose
 * common header ends in close. Tags and versions are packed integers built by the macros here.
 */
#pragma once
// Android hardware module interface: module and device records, written
// from the published interface. Layouts follow the platform's 64-bit ABI.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Packs four byte values into one 32-bit word, with A in the top byte and D in the bottom.
#define MAKE_TAG_CONSTANT(A, B, C, D) (((A) << 24) | ((B) << 16) | ((C) << 8) | (D))
#define HARDWARE_MODULE_TAG MAKE_TAG_CONSTANT('H', 'W', 'M', 'T')
#define HARDWARE_DEVICE_TAG MAKE_TAG_CONSTANT('H', 'W', 'D', 'T')

// The major version goes in the high byte and the minor in the low, each masked to 8 bits: (1, 0)
// gives 0x0100 and (2, 3) gives 0x0203.
#define HARDWARE_MAKE_API_VERSION(maj, min) ((((maj) & 0xff) << 8) | ((min) & 0xff))
#define HARDWARE_MODULE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
#define HARDWARE_DEVICE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
#define HARDWARE_HAL_API_VERSION HARDWARE_MAKE_API_VERSION(1, 0)

#define HAL_MODULE_INFO_SYM HMI
// The string form is the symbol name that dlsym looks up in a module library.
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"

struct hw_module_t;
struct hw_module_methods_t;
struct hw_device_t;

typedef struct hw_module_t {
  uint32_t tag;
  uint16_t module_api_version;
  uint16_t hal_api_version;
  const char* id;
  const char* name;
  const char* author;
  struct hw_module_methods_t* methods;
  // The loader sets this to the dlopen handle once it accepts the record.
  void* dso;
  uint64_t reserved[32 - 7];
} hw_module_t;

typedef struct hw_module_methods_t {
  int (*open)(const struct hw_module_t* module, const char* id, struct hw_device_t** device);
} hw_module_methods_t;

typedef struct hw_device_t {
  uint32_t tag;
  uint32_t version;
  struct hw_module_t* module;
  uint64_t reserved[12];
  int (*close)(struct hw_device_t* device);
} hw_device_t;

// Host loader: finds "<id>.<variant>.so" and returns its HMI record.
int hw_get_module(const char* id, const struct hw_module_t** module);
// When inst is not null, it adds ".inst" to the file name that is searched for.
int hw_get_module_by_class(const char* class_id, const char* inst, const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif
