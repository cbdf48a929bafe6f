// libtarvo's SAR operations, reached through libmerlo.so, are libtarvo's own
// (libmerlo's exports are checked against its version script).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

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
  dlclose(merlo);
}

}  // namespace
