// libjcal.so's dynamic symbol table: JNI_OnLoad and nothing else.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

namespace {

TEST(JcalSymbols, ExportsJniOnLoadAlone) {
  // --defined-only lists only the symbols the library itself defines in its dynamic table.
  std::string command = std::string("nm -D --defined-only ") + JCAL_LIBRARY_PATH;
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    char kind = 0;
    char name[400];
    // %*s skips the address column, keeping the type letter and the name.
    ASSERT_EQ(sscanf(line, "%*s %c %399s", &kind, name), 2) << line;
    names.insert(std::string(1, kind) + " " + name);
  }
  ASSERT_EQ(pclose(nm), 0);
  // "T" means a defined code symbol, so JNI_OnLoad must be a function and the only export.
  EXPECT_EQ(names, std::set<std::string>{"T JNI_OnLoad"});
}

}  // namespace
