#pragma once
// A stand-in Java VM and environment for the bridge outside a real JVM:
// enough of the function tables for loading (GetEnv, FindClass,
// RegisterNatives) and for the float arrays, with switches for the failures
// a real VM rarely shows. One instance at a time.
#include <jni.h>

#include <string>
#include <vector>

struct FakeMethod {
  std::string name;
  std::string signature;
  void* function = nullptr;
};

class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JavaVM* vm() { return &vm_; }
  JNIEnv* env() { return &env_; }

  // Switches.
  jint get_env_result = JNI_OK;
  bool class_exists = true;
  jint register_result = 0;
  bool arrays_available = true;

  // What the bridge did.
  jint asked_version = 0;
  std::vector<std::string> classes_looked_up;
  std::vector<FakeMethod> registered;
  int arrays_created = 0;
  int regions_set = 0;
  float array[3] = {0, 0, 0};  // the one array handed out

 private:
  JNINativeInterface_ env_functions_{};
  JNIInvokeInterface_ vm_functions_{};
  JNIEnv env_{};
  JavaVM vm_{};
};
