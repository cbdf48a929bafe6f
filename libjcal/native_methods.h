#pragma once
// The eleven static native methods of com.korvex.sensor.Calibrate and the
// table that registers them. Each method logs, makes one call into libmerlo
// or the sensor hardware library, and hands the result back unchanged.
#include <jni.h>

jint do_Prox3cmCalibrate(JNIEnv* env, jclass clazz);
jint do_ProxUncoverCalibrate(JNIEnv* env, jclass clazz);
jint do_sar_cali(JNIEnv* env, jclass clazz);
jint do_acc_cali(JNIEnv* env, jclass clazz);
jint do_gy_cali(JNIEnv* env, jclass clazz);
jint do_msensor_cali(JNIEnv* env, jclass clazz);
jint do_light_cali(JNIEnv* env, jclass clazz);
jint get_light_config(JNIEnv* env, jclass clazz);
jint get_prox_crosstalk(JNIEnv* env, jclass clazz);
// A new three-element array of the x, y, z calibration values; all zeros
// when the read-back fails; null (an OutOfMemoryError pending in the VM) when
// the array cannot be created, in which case the library is not called.
jfloatArray getGsensorConfig(JNIEnv* env, jclass clazz);
jfloatArray getGyroscopeConfig(JNIEnv* env, jclass clazz);

namespace jcal {

inline constexpr int kNativeMethodCount = 11;
// In registration order.
extern const JNINativeMethod kNativeMethods[kNativeMethodCount];

}  // namespace jcal
