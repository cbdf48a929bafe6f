// The module record the hardware-module loader resolves. It lives in the
// shared library itself (not the static core) so that it stays exported.
#include "consumerir_device.h"

#define HAL_EXPORT __attribute__((visibility("default")))

extern "C" {
HAL_EXPORT consumerir_module_t HMI = {
    .common =
        {
            .tag = HARDWARE_MODULE_TAG,
            .module_api_version = CONSUMERIR_MODULE_API_VERSION_1_0,
            .hal_api_version = HARDWARE_HAL_API_VERSION,
            .id = CONSUMERIR_HARDWARE_MODULE_ID,
            .name = "VRX IR HAL",
            .author = "QPA/LNE7/RT2",
            .methods = &consumerir_module_methods,
            .dso = nullptr,
            .reserved = {},
        },
};
}
