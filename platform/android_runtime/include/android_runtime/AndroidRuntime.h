#pragma once
// Android runtime: native method registration, as far as the bridge uses it.
#include <jni.h>

namespace android {

class AndroidRuntime {
 public:
  // Finds the class and registers the methods on it. 0 on success, negative
  // when the class is missing or a method does not match it.
  static int registerNativeMethods(JNIEnv* env, const char* className,
                                   const JNINativeMethod* gMethods, int numMethods);
};

}  // namespace android
