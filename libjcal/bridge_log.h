#pragma once
// The bridge writes to the Android log only, under its one tag (kLogTag). A
// macro, so that the compiler checks each format against its arguments.
#include <android/log.h>

#include "bridge_texts.h"

#define JCAL_LOG_DEBUG(...) __android_log_print(ANDROID_LOG_DEBUG, jcal_text::kLogTag, __VA_ARGS__)
#define JCAL_LOG_ERROR(...) __android_log_print(ANDROID_LOG_ERROR, jcal_text::kLogTag, __VA_ARGS__)
