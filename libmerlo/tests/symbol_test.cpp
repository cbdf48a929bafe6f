// libmerlo.so's dynamic symbol table: exactly the library's calls, under
// plain names, and libtarvo's SAR operations taken from libtarvo itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

namespace {

// Every defined dynamic symbol, whatever its kind: weak template instances
// a compiler leaves visible count as exports too.
std::set<std::string> DefinedSymbols(const std::string& library) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only " + library;
  FILE* nm = popen(command.c_str(), "r");
  if (nm == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    char name[400];
    if (sscanf(line, "%*s %*c %399s", name) != 1) name[0] = 0;
    if (strncmp(name, "__odr_asan", 10) == 0) continue;  // added by a sanitizer build
    names.insert(name[0] != 0 ? name : "unparsed: " + std::string(line));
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
  EXPECT_EQ(DefinedSymbols(MERLO_LIBRARY_PATH), expected);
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
  std::set<std::string> own = DefinedSymbols(MERLO_LIBRARY_PATH);
  EXPECT_EQ(own.count("sar_cali"), 0u);
  dlclose(merlo);
}

}  // namespace
