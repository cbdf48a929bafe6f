/*
 * Implements the calibration class's native methods. Each int method logs an entry line, calls one
 * calibration routine from libmerlo or the sensor hardware library, and returns its result
 * unchanged. The two float-array methods read back a static calibration into a three-element Java
 * array. The table at the end binds Java names and signatures to these functions for LoadBridge to
 * register.
 */
#include "native_methods.h"

#include <string.h>

#include "bridge_log.h"
#include "bridge_texts.h"
#include "merlo/merlo.h"
#include "sensors/sensor_hw_library.h"

using namespace jcal_text;

namespace {

// Entry line, one call, result line; the result goes to Java unchanged.
template <typename Call>
jint PassResult(const char* entry_line, const char* result_line, Call call) {
  JCAL_LOG_DEBUG("%s", entry_line);
  int result = call();
  // result_line is used as the format itself, so each result text must hold exactly one %d.
  JCAL_LOG_DEBUG(result_line, result);
  return result;
}

// Describes one read-back: its three log lines and the library call that fills the record.
// kAccReadBack and kGyroReadBack are the two instances.
struct CalibrationReadBack {
  const char* entry_line;
  const char* failed_line;
  const char* values_line;
  int (*read)(StaticCaliResult* result);
};

constexpr CalibrationReadBack kAccReadBack = {kEnterAccConfig, kAccConfigFailed, kAccConfigValues,
                                              gsensor_get_static_calibration};
constexpr CalibrationReadBack kGyroReadBack = {kEnterGyroConfig, kGyroConfigFailed,
                                               kGyroConfigValues, gyroscope_get_static_calibration};

jfloatArray ReadCalibration(JNIEnv* env, const CalibrationReadBack& read_back) {
  JCAL_LOG_DEBUG("%s", read_back.entry_line);
  constexpr jsize kAxes = 3;
  jfloatArray array = env->NewFloatArray(kAxes);
  if (array == nullptr) {
    // Java sees the VM's pending OutOfMemoryError; nothing to hand the values to.
    JCAL_LOG_ERROR("%s", kArrayFailed);
    return nullptr;
  }
  StaticCaliResult record;
  // The library expects the caller to zero all 40 bytes of the record before it fills x, y and z.
  memset(&record, 0, sizeof record);
  // Deliberate: a failed read-back still hands Java the array, three zeros,
  // which the application cannot tell from a zero calibration.
  if (read_back.read(&record) != 0) {
    JCAL_LOG_DEBUG("%s", read_back.failed_line);
    return array;
  }
  // The floats are widened to double, because a variadic %f argument must be a double.
  JCAL_LOG_DEBUG(read_back.values_line, static_cast<double>(record.x), static_cast<double>(record.y),
                 static_cast<double>(record.z));
  // Only x, y and z are copied; the reserved words of the record are dropped.
  const jfloat values[kAxes] = {record.x, record.y, record.z};
  env->SetFloatArrayRegion(array, 0, kAxes, values);
  return array;
}

}  // namespace

jint do_Prox3cmCalibrate(JNIEnv*, jclass) {
  return PassResult(kEnterProx, kProx3cmResult, Prox3cmCalibrate);
}

jint do_ProxUncoverCalibrate(JNIEnv*, jclass) {
  return PassResult(kEnterProx, kProxUncoverResult, ProxUncoverCalibrate);
}

jint do_sar_cali(JNIEnv*, jclass) { return PassResult(kEnterSar, kSarResult, sar_cali_crosstalk); }

// Deliberate: AccCali and GYsorCali call the sensor hardware library, not
// libmerlo's acc_cali and gy_cali.
jint do_acc_cali(JNIEnv*, jclass) {
  return PassResult(kEnterAccStart, kAccStartResult, gsensor_start_static_calibration);
}

jint do_gy_cali(JNIEnv*, jclass) {
  return PassResult(kEnterGyroStart, kGyroStartResult, gyroscope_start_static_calibration);
}

jint do_msensor_cali(JNIEnv*, jclass) {
  return PassResult(kEnterMsensor, kMsensorResult, msensor_cali);
}

jint do_light_cali(JNIEnv*, jclass) { return PassResult(kEnterLight, kLightResult, light_cali); }

jint get_light_config(JNIEnv*, jclass) {
  // The braced int conversion of get_light_ct's result refuses to compile if that conversion would
  // narrow.
  return PassResult(kEnterLightConfig, kLightConfigResult, [] { return int{get_light_ct()}; });
}

jint get_prox_crosstalk(JNIEnv*, jclass) {
  return PassResult(kEnterCrosstalk, kCrosstalkResult, [] { return int{get_ct_value()}; });
}

// Both array methods share ReadCalibration and differ only in the read-back descriptor they pass.
jfloatArray getGsensorConfig(JNIEnv* env, jclass) { return ReadCalibration(env, kAccReadBack); }

jfloatArray getGyroscopeConfig(JNIEnv* env, jclass) { return ReadCalibration(env, kGyroReadBack); }

namespace jcal {

// JNINativeMethod predates const-correct strings; the VM only reads them.
#define JCAL_METHOD(name, signature, function) \
  {const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function)}

// Each signature must match the Java declaration, or registration in LoadBridge fails and the VM
// refuses the library.
const JNINativeMethod kNativeMethods[kNativeMethodCount] = {
    JCAL_METHOD("Prox3cmCalibrate", "()I", do_Prox3cmCalibrate),
    JCAL_METHOD("ProxUncoverCalibrate", "()I", do_ProxUncoverCalibrate),
    JCAL_METHOD("SarCali", "()I", do_sar_cali),
    JCAL_METHOD("AccCali", "()I", do_acc_cali),
    JCAL_METHOD("GYsorCali", "()I", do_gy_cali),
    JCAL_METHOD("MsorCali", "()I", do_msensor_cali),
    JCAL_METHOD("LightCali", "()I", do_light_cali),
    JCAL_METHOD("GetLightConfig", "()I", get_light_config),
    JCAL_METHOD("GetCrosstalk", "()I", get_prox_crosstalk),
    JCAL_METHOD("GetACCCrosstalk", "()[F", getGsensorConfig),
    JCAL_METHOD("GetGyroscopeConfig", "()[F", getGyroscopeConfig),
};

#undef JCAL_METHOD

}  // namespace jcal
