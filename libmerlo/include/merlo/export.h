#pragma once
// Marks a libmerlo export (the library is built with hidden visibility).
#define MERLO_EXPORT __attribute__((visibility("default")))
