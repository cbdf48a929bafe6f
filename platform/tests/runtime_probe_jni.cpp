// JNI_OnLoad of the registration test library: registers one native method
// as REGISTER_CASE says, prints the runtime's result and whether a Java
// exception was left pending, and lets the load go on.
#include <android_runtime/AndroidRuntime.h>
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

jint Add(JNIEnv*, jclass, jint a, jint b) { return a + b; }

// The JDK declares the record's texts without const.
JNINativeMethod Method(const char* name, const char* signature) {
  return {const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(Add)};
}

const JNINativeMethod kAdd[] = {Method("add", "(II)I")};
const JNINativeMethod kAbsentMethod[] = {Method("subtract", "(II)I")};
const JNINativeMethod kWrongSignature[] = {Method("add", "(JJ)J")};

}  // namespace

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return -1;
  const char* which = getenv("REGISTER_CASE");
  if (which == nullptr) which = "";
  const char* target = "platformtest/Target";
  int result;
  if (strcmp(which, "match") == 0) {
    result = android::AndroidRuntime::registerNativeMethods(env, target, kAdd, 1);
  } else if (strcmp(which, "missing-class") == 0) {
    result = android::AndroidRuntime::registerNativeMethods(env, "platformtest/Absent", kAdd, 1);
  } else if (strcmp(which, "missing-method") == 0) {
    result = android::AndroidRuntime::registerNativeMethods(env, target, kAbsentMethod, 1);
  } else if (strcmp(which, "wrong-signature") == 0) {
    result = android::AndroidRuntime::registerNativeMethods(env, target, kWrongSignature, 1);
  } else if (strcmp(which, "no-environment") == 0) {
    result = android::AndroidRuntime::registerNativeMethods(nullptr, target, kAdd, 1);
  } else {
    fprintf(stderr, "runtime_probe_jni: unknown REGISTER_CASE '%s'\n", which);
    return -1;
  }
  printf("register %d pending %d\n", result, env->ExceptionCheck() ? 1 : 0);
  fflush(stdout);
  return JNI_VERSION_1_4;
}
