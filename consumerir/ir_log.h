#pragma once
// Everything the module says goes to the Android log under one tag; it never
// writes to standard output or error.
#include <android/log.h>

inline constexpr char kConsumerIrLogTag[] = "ConsumerIrHal";

#define IR_LOG_DEBUG(...) __android_log_print(ANDROID_LOG_DEBUG, kConsumerIrLogTag, __VA_ARGS__)
#define IR_LOG_ERROR(...) __android_log_print(ANDROID_LOG_ERROR, kConsumerIrLogTag, __VA_ARGS__)
