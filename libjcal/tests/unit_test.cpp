// Loading the bridge against a stand-in VM: the table it registers, the
// version it asks for and returns, and the two ways loading fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_load.h"
#include "fake_jni.h"
#include "native_methods.h"

namespace {

TEST(JcalLoadBridge, RegistersTheElevenMethodsInOrderOnTheCalibrationClass) {
  FakeJni jni;
  // 0x10004 is the value of JNI_VERSION_1_4, the same version the bridge asks GetEnv for.
  EXPECT_EQ(jcal::LoadBridge(jni.vm()), 0x10004);
  EXPECT_EQ(jni.asked_version, JNI_VERSION_1_4);
  // Exactly one class lookup, and by that name.
  EXPECT_EQ(jni.classes_looked_up, std::vector<std::string>{"com/korvex/sensor/Calibrate"});

  // In kNativeMethods order. The integer methods have signature "()I", and the two float-array
  // methods have "()[F".
  const std::vector<FakeMethod> expected = {
      {"Prox3cmCalibrate", "()I", reinterpret_cast<void*>(do_Prox3cmCalibrate)},
      {"ProxUncoverCalibrate", "()I", reinterpret_cast<void*>(do_ProxUncoverCalibrate)},
      {"SarCali", "()I", reinterpret_cast<void*>(do_sar_cali)},
      {"AccCali", "()I", reinterpret_cast<void*>(do_acc_cali)},
      {"GYsorCali", "()I", reinterpret_cast<void*>(do_gy_cali)},
      {"MsorCali", "()I", reinterpret_cast<void*>(do_msensor_cali)},
      {"LightCali", "()I", reinterpret_cast<void*>(do_light_cali)},
      {"GetLightConfig", "()I", reinterpret_cast<void*>(get_light_config)},
      {"GetCrosstalk", "()I", reinterpret_cast<void*>(get_prox_crosstalk)},
      {"GetACCCrosstalk", "()[F", reinterpret_cast<void*>(getGsensorConfig)},
      {"GetGyroscopeConfig", "()[F", reinterpret_cast<void*>(getGyroscopeConfig)},
  };
  ASSERT_EQ(jni.registered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("method " + std::to_string(i));
    EXPECT_EQ(jni.registered[i].name, expected[i].name);
    EXPECT_EQ(jni.registered[i].signature, expected[i].signature);
    // Comparing addresses makes sure each Java name is bound to its own function, not just to one
    // with the right signature.
    EXPECT_EQ(jni.registered[i].function, expected[i].function);
  }
}

TEST(JcalLoadBridge, FailsWithoutAnEnvironmentAndRegistersNothing) {
  // Either refusal from GetEnv makes loading fail before any class lookup.
  for (jint refusal : {JNI_EDETACHED, JNI_EVERSION}) {
    FakeJni jni;
    jni.get_env_result = refusal;
    EXPECT_EQ(jcal::LoadBridge(jni.vm()), -1) << refusal;
    EXPECT_TRUE(jni.classes_looked_up.empty());
    EXPECT_TRUE(jni.registered.empty());
  }
  // A null VM fails as well.
  EXPECT_EQ(jcal::LoadBridge(nullptr), -1);
}

TEST(JcalLoadBridge, FailsWhenTheClassOrAMethodIsMissing) {
  {
    FakeJni jni;
    jni.class_exists = false;
    EXPECT_EQ(jcal::LoadBridge(jni.vm()), -1);
    // No class means RegisterNatives is never reached.
    EXPECT_TRUE(jni.registered.empty());
  }
  {
    FakeJni jni;
    // The fake records the methods before returning the failure, so only the result is checked.
    jni.register_result = JNI_ERR;
    EXPECT_EQ(jcal::LoadBridge(jni.vm()), -1);
  }
}

}  // namespace
