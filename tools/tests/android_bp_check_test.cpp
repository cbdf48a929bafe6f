// The Android.bp reader and the comparison with CMake's manifest, then the
// checker program on files of its own (bpfmt's verdict included).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "android_module_check.h"
#include "blueprint_file.h"

namespace {

// A shared library and a program of one folder, as CMake records them.
const char kManifest[] =
    "module libdemo\n"
    "type cc_library_shared\n"
    "folder demo\n"
    "partition system\n"
    "srcs demo.cpp\n"
    "srcs core.cpp\n"
    "shared_libs liblog\n"
    "shared_libs libpersto_system\n"
    "cflags -Wall\n"
    "cflags -fno-rtti\n"
    "cpp_std c++20\n"
    "version_script libdemo.map.txt\n"
    "end\n"
    "module demo_tool\n"
    "type cc_binary\n"
    "folder demo\n"
    "partition vendor\n"
    "relative_install_path hw\n"
    "srcs main.cpp\n"
    "shared_libs liblog\n"
    "cflags -Wall\n"
    "cflags -DTAG=\"demo tool\"\n"
    "cpp_std c++20\n"
    "ldflags -rdynamic\n"
    "end\n";

// The same two modules in bpfmt's format; the program takes its sources and
// flags from defaults.
const char kBlueprint[] = R"(// A comment, /* and one */ of the other kind.
cc_library_shared {
    name: "libdemo",
    srcs: [
        "core.cpp",
        "demo.cpp",
    ],
    header_libs: ["some_headers"],
    shared_libs: [
        "liblog",
        "libpersto_system",
    ],
    cflags: ["-Wall"],
    cppflags: ["-fno-rtti"],
    cpp_std: "c++20",
    version_script: "libdemo.map.txt",
}

cc_defaults {
    name: "demo_defaults",
    srcs: ["main.cpp"],
    cflags: ["-Wall"],
    vendor: true,
}

cc_binary {
    name: "demo_tool",
    defaults: ["demo_defaults"],
    relative_install_path: "hw",
    shared_libs: ["liblog"],
    cflags: ["-DTAG=\"demo tool\""],
    ldflags: ["-rdynamic"],
    cpp_std: "c++20",
}
)";

// Parses the blueprint text, applies its defaults and compares it with the fixed kManifest for
// folder "demo"; a parse or defaults error comes back as the single line "unreadable: ...", so a
// case that expects a particular difference fails and shows the error.
std::vector<std::string> Differences(const std::string& blueprint_text) {
  std::vector<android_bp::ManifestModule> manifest;
  std::string error;
  EXPECT_TRUE(android_bp::ReadManifest(kManifest, &manifest, &error)) << error;
  std::vector<blueprint::Module> modules;
  if (!blueprint::Parse(blueprint_text, &modules, &error) ||
      !blueprint::ApplyDefaults(&modules, &error))
    return {"unreadable: " + error};
  return android_bp::Compare(manifest, "demo", modules);
}

// Replaces only the first occurrence of from; when from is absent the test fails and the text
// comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Agreement needs the defaults applied, since demo_tool gets its srcs, -Wall and vendor partition
// from demo_defaults, and list order must not count: the blueprint lists core.cpp before demo.cpp,
// the manifest the other way round.
TEST(AndroidBpCompare, MatchingFilesAgree) {
  EXPECT_EQ(Differences(kBlueprint), std::vector<std::string>{});
}

TEST(AndroidBpCompare, EachDriftIsNamed) {
  // Each case edits the blueprint once and needs its message among the differences, not alone.
  // Cflags and cppflags are compared as one list, a missing vendor means the system partition, and
  // an absent string property compares as "". The cpp_std edit is anchored on the following
  // version_script line so that only libdemo's changes, not demo_tool's; renaming demo_tool leaves
  // CMake's demo_tool missing.
  const struct {
    const char* from;
    const char* to;
    const char* difference;
  } cases[] = {
      {"\"demo.cpp\",\n", "\"demo.cpp\",\n        \"extra.cpp\",\n",
       "libdemo: srcs only in Android.bp: extra.cpp"},
      {"\"core.cpp\",\n", "", "libdemo: srcs only in CMake: core.cpp"},
      {"\"core.cpp\",\n", "\"core.cpp\",\n        \"core.cpp\",\n", "libdemo: srcs lists core.cpp twice"},
      {"\"libpersto_system\",\n", "\"libpersto\",\n",
       "libdemo: shared_libs only in CMake: libpersto_system"},
      {"shared_libs: [\"liblog\"],", "shared_libs: [\"liblog\", \"libcutils\"],",
       "demo_tool: shared_libs only in Android.bp: libcutils"},
      {"cppflags: [\"-fno-rtti\"],", "", "libdemo: cflags and cppflags only in CMake: -fno-rtti"},
      {"\\\"demo tool\\\"", "\\\"demo\\\"", "demo_tool: cflags and cppflags only in CMake: -DTAG=\"demo tool\""},
      {"    vendor: true,\n", "", "demo_tool: partition is \"system\" in Android.bp, \"vendor\" in CMake"},
      {"name: \"libdemo\",\n", "name: \"libdemo\",\n    vendor: true,\n",
       "libdemo: partition is \"vendor\" in Android.bp, \"system\" in CMake"},
      {"    vendor: true,\n", "    proprietary: true,\n",
       "demo_tool: gives its partition by proprietary; use vendor: true"},
      {"relative_install_path: \"hw\",", "", "demo_tool: relative_install_path is \"\" in Android.bp, \"hw\" in CMake"},
      {"version_script: \"libdemo.map.txt\",", "", "libdemo: version_script is \"\" in Android.bp, \"libdemo.map.txt\" in CMake"},
      {"ldflags: [\"-rdynamic\"],", "", "demo_tool: ldflags only in CMake: -rdynamic"},
      {"cpp_std: \"c++20\",\n    version", "cpp_std: \"c++17\",\n    version",
       "libdemo: cpp_std is \"c++17\" in Android.bp, \"c++20\" in CMake"},
      {"cc_binary {", "cc_library_shared {", "demo_tool: module type is \"cc_library_shared\" in Android.bp, \"cc_binary\" in CMake"},
      {"name: \"demo_tool\"", "name: \"demo_tool2\"", "demo_tool: built by CMake, missing from Android.bp"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> differences = Differences(Replaced(kBlueprint, c.from, c.to));
    EXPECT_NE(std::find(differences.begin(), differences.end(), c.difference), differences.end())
        << c.difference << "\ngot:\n" << ::testing::PrintToString(differences);
  }
  // A module CMake does not build.
  std::vector<std::string> extra =
      Differences(std::string(kBlueprint) + "\ncc_binary {\n    name: \"stray\",\n}\n");
  // An appended module CMake does not build gives exactly one difference, which must start with
  // its name and line; rfind at position 0 is a prefix test.
  ASSERT_EQ(extra.size(), 1u) << ::testing::PrintToString(extra);
  EXPECT_EQ(extra[0].rfind("stray: in Android.bp (line ", 0), 0u) << extra[0];
}

// ApplyDefaults runs only when Parse succeeded, and either failure must leave exactly the expected
// message. The last case has no name, so its message reads "module : " with the name empty.
TEST(AndroidBpReader, RefusesWhatItDoesNotRead) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"srcs = [\"a.cpp\"]\n", "line 1: variables are not used in these files"},
      {"cc_binary {\n    srcs: common_srcs,\n}\n", "line 2: variables are not used in these files"},
      {"cc_binary {\n    srcs: [\"a.cpp\"] + [\"b.cpp\"],\n}\n", "line 2: '+' is not used in these files"},
      {"cc_binary {\n    name: \"a\"\n    srcs: [],\n}\n", "line 3: expected ',' or '}'"},
      {"cc_binary {\n    name: \"a\",\n    name: \"b\",\n}\n", "line 3: property name given twice"},
      {"cc_binary {\n    name: \"a,\n}\n", "line 2: line break inside a string"},
      {"cc_binary {\n    defaults: [\"none\"],\n}\n", "module : unknown defaults none"},
  };
  for (const auto& c : cases) {
    std::vector<blueprint::Module> modules;
    std::string error;
    bool read = blueprint::Parse(c.text, &modules, &error) &&
                blueprint::ApplyDefaults(&modules, &error);
    EXPECT_FALSE(read) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(AndroidBpReader, ValuesAndDefaults) {
  std::vector<blueprint::Module> modules;
  std::string error;
  ASSERT_TRUE(blueprint::Parse(kBlueprint, &modules, &error)) << error;
  ASSERT_TRUE(blueprint::ApplyDefaults(&modules, &error)) << error;
  // The cc_defaults module stays in the list after ApplyDefaults, so demo_tool is the third.
  ASSERT_EQ(modules.size(), 3u);
  const blueprint::Module& tool = modules[2];
  EXPECT_EQ(tool.line, 26);
  EXPECT_EQ(tool.Text("vendor"), "true");
  // The defaults' list first, then the module's own.
  EXPECT_EQ(tool.List("cflags"), (std::vector<std::string>{"-Wall", "-DTAG=\"demo tool\""}));
  EXPECT_EQ(tool.List("srcs"), std::vector<std::string>{"main.cpp"});
}

// ---- the program ----

class AndroidBpProgram : public ::testing::Test {
 protected:
  // Each test gets a fresh folder from mkdtemp, whose template must end in XXXXXX; a test may
  // overwrite the manifest written here before it calls Check.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "android_bp_check.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    std::filesystem::create_directory(top_ / "demo");
    Write("manifest.txt", kManifest);
  }
  void TearDown() override { std::filesystem::remove_all(top_); }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // checker reads it.
    std::ofstream(top_ / name, std::ios::binary) << text;
  }

  // Exit status and standard output of the checker on folder "demo".
  std::pair<int, std::string> Check() {
    // The checker gets the manifest, the top folder and the folder name; the paths are
    // single-quoted for the shell that popen runs.
    std::string command = std::string(ANDROID_BP_CHECK) + " '" + (top_ / "manifest.txt").string() +
                          "' '" + top_.string() + "' demo";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    int status = pclose(pipe);
    // A checker killed by a signal reports -1, which no expected exit status matches.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  std::filesystem::path top_;
};

// A file that agrees makes the checker print one line naming it and exit 0.
TEST_F(AndroidBpProgram, AgreeingFileInBpfmtsFormatPasses) {
  Write("demo/Android.bp", kBlueprint);
  EXPECT_EQ(Check(), std::make_pair(0, std::string("demo/Android.bp: agrees with CMake\n")));
}

TEST_F(AndroidBpProgram, UnformattedUnparsableOrDriftedFilesFail) {
  const struct {
    std::string file;
    std::string out_start;
  } cases[] = {
      {Replaced(kBlueprint, "    cflags: [\"-Wall\"],\n    cppflags", "    cflags: [ \"-Wall\" ],\n    cppflags"),
       "demo/Android.bp: not in bpfmt's format (bpfmt -w fixes it); line 13: \"    cflags: [ "
       "\"-Wall\" ],\", bpfmt writes \"    cflags: [\"-Wall\"],\"\n"},
      {Replaced(kBlueprint, "    cpp_std: \"c++20\",\n    version", "    cpp_std: \"c++20\"\n    version"),
       "demo/Android.bp: bpfmt cannot read it:\n"},
      {Replaced(kBlueprint, "\"demo.cpp\",\n", "\"demo.cpp\",\n        \"extra.cpp\",\n"),
       "demo/Android.bp: libdemo: srcs only in Android.bp: extra.cpp\n"},
  };
  for (const auto& c : cases) {
    Write("demo/Android.bp", c.file);
    auto [status, out] = Check();
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out.rfind(c.out_start, 0), 0u) << out;
  }
}

// The Android.bp matches kManifest; adding new.cpp to the manifest alone must be reported from
// CMake's side.
TEST_F(AndroidBpProgram, SourceAddedOnlyToCMakeFails) {
  Write("demo/Android.bp", kBlueprint);
  Write("manifest.txt", Replaced(kManifest, "srcs core.cpp\n", "srcs core.cpp\nsrcs new.cpp\n"));
  EXPECT_EQ(Check(), std::make_pair(1, std::string("demo/Android.bp: libdemo: srcs only in CMake: new.cpp\n")));
}

}  // namespace
