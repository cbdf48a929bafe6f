/*
 * Fills the JNI function tables with handlers that record what the bridge asks for and answer
 * according to the switches of the one live FakeJni. The handlers reach that instance through a
 * file-level pointer that the constructor sets and the destructor clears. Only the seven entries
 * set in the constructor are filled; every other entry stays null.
 */
#include "fake_jni.h"

#include <string.h>

namespace {

// The handlers have no other way to reach the instance's switches and records.
FakeJni* current = nullptr;

// Any non-null handle will do; the bridge never looks inside.
jclass FakeClass() { return reinterpret_cast<jclass>(&current); }

// On a refusal the environment is set to null and the switch value is returned unchanged.
jint GetEnv(JavaVM*, void** env, jint version) {
  current->asked_version = version;
  *env = current->get_env_result == JNI_OK ? current->env() : nullptr;
  return current->get_env_result;
}

jclass FindClass(JNIEnv*, const char* name) {
  current->classes_looked_up.push_back(name);
  return current->class_exists ? FakeClass() : nullptr;
}

void ExceptionClear(JNIEnv*) {}
void DeleteLocalRef(JNIEnv*, jobject) {}

// Every method is recorded before register_result is returned, so the records are filled even when
// registration fails.
jint RegisterNatives(JNIEnv*, jclass, const JNINativeMethod* methods, jint count) {
  for (jint i = 0; i < count; ++i)
    current->registered.push_back({methods[i].name, methods[i].signature, methods[i].fnPtr});
  return current->register_result;
}

// Returns the instance's own zeroed array, and only for length 3, so each created array is the
// same storage.
jfloatArray NewFloatArray(JNIEnv*, jsize length) {
  if (!current->arrays_available || length != 3) return nullptr;
  ++current->arrays_created;
  memset(current->array, 0, sizeof current->array);
  return reinterpret_cast<jfloatArray>(current->array);
}

void SetFloatArrayRegion(JNIEnv*, jfloatArray array, jsize start, jsize length, const jfloat* values) {
  ++current->regions_set;
  float* elements = reinterpret_cast<float*>(array);
  // Writes stop at index 2 whatever start and length ask for.
  for (jsize i = 0; i < length && start + i < 3; ++i) elements[start + i] = values[i];
}

}  // namespace

FakeJni::FakeJni() {
  current = this;
  vm_functions_.GetEnv = GetEnv;
  env_functions_.FindClass = FindClass;
  env_functions_.ExceptionClear = ExceptionClear;
  env_functions_.DeleteLocalRef = DeleteLocalRef;
  env_functions_.RegisterNatives = RegisterNatives;
  env_functions_.NewFloatArray = NewFloatArray;
  env_functions_.SetFloatArrayRegion = SetFloatArrayRegion;
  env_.functions = &env_functions_;
  vm_.functions = &vm_functions_;
}

FakeJni::~FakeJni() { current = nullptr; }
