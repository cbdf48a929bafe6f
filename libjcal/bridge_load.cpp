/*
 * Gets the JNI environment from the VM and registers the native method table on the calibration
 * class, returning JNI 1.4 on success or -1 when either step fails.
 */
#include "bridge_load.h"

#include <android_runtime/AndroidRuntime.h>

#include "bridge_log.h"
#include "bridge_texts.h"
#include "native_methods.h"

using namespace jcal_text;

namespace jcal {

jint LoadBridge(JavaVM* vm) {
  JCAL_LOG_DEBUG("%s", kEnterOnLoad);
  JNIEnv* env = nullptr;
  // A null VM or a null environment is refused before any use, so registration never runs without
  // an environment.
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK ||
      env == nullptr) {
    JCAL_LOG_ERROR("%s", kGetEnvFailed);
    return -1;
  }
  JCAL_LOG_ERROR("%s", kRegistering);
  if (android::AndroidRuntime::registerNativeMethods(env, kClassName, kNativeMethods,
                                                     kNativeMethodCount) < 0) {
    JCAL_LOG_ERROR("%s", kRegisterFailed);
    return -1;
  }
  JCAL_LOG_DEBUG("%s", kLeaveOnLoad);
  return JNI_VERSION_1_4;
}

}  // namespace jcal
