// The library's only export: the VM calls it once, when the library loads.
#include <jni.h>

#include "bridge_load.h"

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void*) {
  return jcal::LoadBridge(vm);
}
