#pragma once
// Linked into merlo_host: keeps count of the device nodes the library has
// open, by watching open and close.
#include <cstddef>

size_t OpenDeviceNodes();
