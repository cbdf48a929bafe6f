// A hardware module for the loader's tests. The build makes several copies
// with other file names, tags and ids (TEST_MODULE_*).
#include <hardware/hardware.h>

namespace {

int OpenNothing(const hw_module_t*, const char*, hw_device_t**) { return -22; }

hw_module_methods_t methods = {OpenNothing};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) hw_module_t HAL_MODULE_INFO_SYM = {
    TEST_MODULE_TAG, HARDWARE_MODULE_API_VERSION(1, 0), HARDWARE_HAL_API_VERSION,
    TEST_MODULE_ID,  TEST_MODULE_NAME,                  "platform tests",
    &methods,        nullptr,                           {}};
}
