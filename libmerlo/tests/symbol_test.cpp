// libmerlo.so's dynamic symbol table: exactly the library's calls, under
// plain names, and libtarvo's SAR operations taken from libtarvo itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

namespace {

std::set<std::string> DefinedSymbols(const std::string& library, char type) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only " + library;
  FILE* nm = popen(command.c_str(), "r");
  if (nm == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    char kind = 0;
    char name[400];
    if (sscanf(line, "%*s %c %399s", &kind, name) == 2 && kind == type) names.insert(name);
  }
  pclose(nm);
  return names;
}

TEST(MerloSymbols, ExportsExactlyThePlainNames) {
  const std::set<std::string> expected = {
      "Get_data", "variance", "power_contorl", "alsps_data_read", "alsps_open", "alsps_close",
      "set_als_cali", "set_als_0lux_cali", "get_als_cali", "sensor_delay", "openCalCloseSensor",
      "Prox3cmCalibrate", "ProxUncoverCalibrate", "light_cali", "get_ct_value", "get_light_ct",
      "Ps_save_to_nvram", "set_to_driver", "write_nvram", "read_nvram",
      "sar_cali_crosstalk", "sar_read_reg_crosstalk", "sar_write_reg_crosstalk", "sar_dump_corsstalk",
      "acc_cali", "gy_cali", "msensor_cali"};
  EXPECT_EQ(DefinedSymbols(MERLO_LIBRARY_PATH, 'T'), expected);
}

TEST(MerloSymbols, SarOperationsResolveToLibtarvo) {
  void* merlo = dlopen(MERLO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(merlo, nullptr) << dlerror();
  for (const char* name : {"sar_cali", "sar_dump", "sar_read_reg", "sar_write_reg"}) {
    void* address = dlsym(merlo, name);  // searched in libmerlo's dependencies
    ASSERT_NE(address, nullptr) << name;
    Dl_info info{};
    ASSERT_NE(dladdr(address, &info), 0) << name;
    std::string file = info.dli_fname;
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "libtarvo.so") << name;
  }
  // libmerlo itself only imports them.
  std::set<std::string> own = DefinedSymbols(MERLO_LIBRARY_PATH, 'T');
  EXPECT_EQ(own.count("sar_cali"), 0u);
  dlclose(merlo);
}

}  // namespace
