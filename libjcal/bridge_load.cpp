#include "bridge_load.h"

#include <android/log.h>
#include <android_runtime/AndroidRuntime.h>

#include "bridge_texts.h"
#include "native_methods.h"

using namespace jcal_text;

namespace jcal {

jint LoadBridge(JavaVM* vm) {
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "%s", kEnterOnLoad);
  JNIEnv* env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK ||
      env == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s", kGetEnvFailed);
    return -1;
  }
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s", kRegistering);
  if (android::AndroidRuntime::registerNativeMethods(env, kClassName, kNativeMethods,
                                                     kNativeMethodCount) < 0) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s", kRegisterFailed);
    return -1;
  }
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "%s", kLeaveOnLoad);
  return JNI_VERSION_1_4;
}

}  // namespace jcal
