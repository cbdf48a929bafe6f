#pragma once
// What JNI_OnLoad does: registers the native methods on the calibration
// class. The JNI version the bridge needs, or -1 (the VM then refuses the
// library).
#include <jni.h>

namespace jcal {

jint LoadBridge(JavaVM* vm);

}  // namespace jcal
