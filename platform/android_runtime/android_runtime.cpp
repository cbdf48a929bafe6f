/*
 * Registers JNI native methods on a Java class found by name. On either failure it logs under the
 * AndroidRuntime tag, clears the pending Java exception and returns -1, so the caller gets only a
 * status.
 */
#include <android/log.h>
#include <android_runtime/AndroidRuntime.h>

#define RUNTIME_EXPORT __attribute__((visibility("default")))

namespace android {

RUNTIME_EXPORT int AndroidRuntime::registerNativeMethods(JNIEnv* env, const char* className,
                                                         const JNINativeMethod* gMethods,
                                                         int numMethods) {
  if (env == nullptr || className == nullptr) return -1;
  jclass clazz = env->FindClass(className);
  if (clazz == nullptr) {
    // FindClass leaves an exception pending when the class is missing, and further JNI calls are
    // not allowed until it is cleared.
    env->ExceptionClear();
    __android_log_print(ANDROID_LOG_ERROR, "AndroidRuntime",
                        "Native registration unable to find class '%s'", className);
    return -1;
  }
  int result = 0;
  if (env->RegisterNatives(clazz, gMethods, numMethods) < 0) {
    env->ExceptionClear();
    __android_log_print(ANDROID_LOG_ERROR, "AndroidRuntime",
                        "RegisterNatives failed for '%s'", className);
    result = -1;
  }
  // The local class reference is released on both outcomes of RegisterNatives.
  env->DeleteLocalRef(clazz);
  return result;
}

}  // namespace android
