#pragma once
// libsealkeep writes to the Android log only, at debug priority, under its
// one tag. A macro, so that the compiler checks each format against its
// arguments.
#include <android/log.h>

#include "sealkeep_texts.h"

#define SEALKEEP_LOG_DEBUG(...) __android_log_print(ANDROID_LOG_DEBUG, sealkeep::kLogTag, __VA_ARGS__)
