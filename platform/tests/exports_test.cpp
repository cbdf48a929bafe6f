// Each stand-in exports the phone library's names and nothing else.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <sstream>
#include <string>

#include "sim/phone.h"

namespace {

// Names of the defined dynamic symbols of a library in the build.
std::set<std::string> Exports(const std::string& library) {
  std::string command = "nm -D --defined-only '" + sim::BuildDir() + "/lib/" + library + "' 2>&1";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    // The address sanitizer marks each exported variable with an indicator
    // of its own; it is the sanitizer build's, not the library's.
    if (name.rfind("__odr_asan.", 0) == 0) continue;
    names.insert(name.empty() ? "unparsed: " + std::string(line) : name);
  }
  if (pclose(pipe) != 0) names.insert("nm failed");
  return names;
}

TEST(PlatformExports, EachStandInExportsExactlyThePhoneLibrarysNames) {
  const std::set<std::string> nvram = {"NVM_GetFileDesc", "NVM_CloseFileDesc"};
  const std::set<std::string> backup = {"FileOp_BackupToBinRegion_All"};
  const std::set<std::string> gravis = {
      "clear_psensor_calibration",        "alsps_set_threshold",
      "gsensor_start_static_calibration", "gyroscope_start_static_calibration",
      "gsensor_get_static_calibration",   "gyroscope_get_static_calibration"};
  const struct {
    const char* library;
    std::set<std::string> names;
  } expected[] = {
      {"liblog.so", {"__android_log_print", "__android_log_write"}},
      {"libcutils.so", {"property_get", "property_set"}},
      {"libpersto.so", nvram},
      {"libpersto_system.so", nvram},
      {"libbinsave.so", backup},
      {"libbinsave_system.so", backup},
      {"libgravis.so", gravis},
      {"libgravis_system.so", gravis},
      {"libpersto_custom_system.so",
       {"g_akCFG_File_Protect", "g_i4CFG_File_Protect_Count", "g_akCFG_File",
        "g_akCFG_File_Custom", "g_i4CFG_File_Count", "g_i4CFG_File_Custom_Count",
        "iCustomBeginLID"}},
      {"libhardware.so", {"hw_get_module", "hw_get_module_by_class"}},
      // registerNativeMethods(JNIEnv*, const char*, const JNINativeMethod*, int), with the
      // JDK's name for the environment type.
      {"libandroid_runtime.so",
       {"_ZN7android14AndroidRuntime21registerNativeMethodsEP7JNIEnv_PKcPK15JNINativeMethodi"}},
  };
  for (const auto& e : expected) EXPECT_EQ(Exports(e.library), e.names) << e.library;
}

}  // namespace
