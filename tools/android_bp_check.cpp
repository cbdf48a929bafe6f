// android_bp_check: checks that folders' Android.bp files are in bpfmt's
// format and declare the modules CMake builds, with the same sources,
// libraries and flags.
//   android_bp_check <manifest> <tree top> <folder>...
// The manifest is <build>/android_modules.txt (cmake/AndroidModules.cmake).
// Exit status: 0 all agree, 1 a difference, 2 a file cannot be read.
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "android_module_check.h"
#include "blueprint_file.h"

namespace {

// Checks each named folder's Android.bp against bpfmt's rendering and against the module manifest
// CMake writes. main reads and parses the manifest once, then runs CheckFolder on each folder, and
// the worst result becomes the exit status. CheckFolder reads the file, runs bpfmt on it, compares
// the two texts byte for byte, then parses the modules, applies defaults and compares them with
// the manifest; each step runs only if the one before passed. ReadFile reads in binary so that
// line endings reach the comparison unchanged.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'. A path is thus always one shell word.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// bpfmt's rendering of the file, or its complaint; false when bpfmt fails.
bool Formatted(const std::string& path, std::string* output) {
  // stderr is merged into the pipe so that bpfmt's complaint ends up in output.
  FILE* pipe = popen(("bpfmt -o " + ShellQuoted(path) + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    *output = "cannot start bpfmt";
    return false;
  }
  output->clear();
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
  int status = pclose(pipe);
  // Only a normal exit with status 0 counts as success; a signal or a failed pclose counts as
  // failure.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first line where the two texts part.
std::string FirstDifference(const std::string& file, const std::string& formatted) {
  std::istringstream a(file), b(formatted);
  std::string line_a, line_b;
  for (int number = 1;; ++number) {
    bool more_a = static_cast<bool>(std::getline(a, line_a));
    bool more_b = static_cast<bool>(std::getline(b, line_b));
    // This is reached when every line matched but the texts differed, for example when only one of
    // them ends in a newline.
    if (!more_a && !more_b) return "line endings";
    if (!more_a || !more_b || line_a != line_b)
      return "line " + std::to_string(number) + ": \"" + (more_a ? line_a : "") +
             "\", bpfmt writes \"" + (more_b ? line_b : "") + "\"";
  }
}

// 0 agrees, 1 differs, 2 unreadable.
int CheckFolder(const std::vector<android_bp::ManifestModule>& manifest, const std::string& top,
                const std::string& folder) {
  std::string path = top + "/" + folder + "/Android.bp";
  std::string text;
  if (!ReadFile(path, &text)) {
    printf("%s/Android.bp: cannot be read\n", folder.c_str());
    return 2;
  }
  std::string formatted;
  if (!Formatted(path, &formatted)) {
    printf("%s/Android.bp: bpfmt cannot read it:\n%s", folder.c_str(), formatted.c_str());
    return 1;
  }
  // A text that differs from bpfmt's output stops here, before parsing.
  if (formatted != text) {
    printf("%s/Android.bp: not in bpfmt's format (bpfmt -w fixes it); %s\n", folder.c_str(),
           FirstDifference(text, formatted).c_str());
    return 1;
  }
  std::vector<blueprint::Module> modules;
  std::string error;
  // ApplyDefaults runs only if Parse succeeded, and either one fills error.
  if (!blueprint::Parse(text, &modules, &error) || !blueprint::ApplyDefaults(&modules, &error)) {
    printf("%s/Android.bp: %s\n", folder.c_str(), error.c_str());
    return 1;
  }
  std::vector<std::string> differences = android_bp::Compare(manifest, folder, modules);
  for (const std::string& difference : differences)
    printf("%s/Android.bp: %s\n", folder.c_str(), difference.c_str());
  if (!differences.empty()) return 1;
  printf("%s/Android.bp: agrees with CMake\n", folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <manifest> <tree top> <folder>...\n", argv[0]);
    return 2;
  }
  std::string text, error;
  std::vector<android_bp::ManifestModule> manifest;
  if (!ReadFile(argv[1], &text)) {
    printf("%s: cannot be read\n", argv[1]);
    return 2;
  }
  if (!android_bp::ReadManifest(text, &manifest, &error)) {
    printf("%s: %s\n", argv[1], error.c_str());
    return 2;
  }
  int result = 0;
  // Folders start at argv[3]. Every folder is checked even after a failure, and taking the maximum
  // lets an unreadable file (2) outrank a difference (1).
  for (int i = 3; i < argc; ++i) {
    int folder_result = CheckFolder(manifest, argv[2], argv[i]);
    if (folder_result > result) result = folder_result;
  }
  return result;
}
