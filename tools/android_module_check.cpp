/*
 * Compares the modules CMake's manifest lists for a folder with the modules parsed from that
 * folder's Android.bp and returns each difference as a line of text; an empty result means they
 * agree. ReadManifest turns lines of the form "key value" into ManifestModule records, each closed
 * by an "end" line. Compare indexes the blueprint modules by name and matches each manifest module
 * of the folder against them, reporting modules found on one side only. CompareModule checks the
 * type and single texts exactly, lists as sets, and the partition.
 */
#include "android_module_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace android_bp {
namespace {

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  // A set iterates in sorted order, so the names come out sorted and separated by blanks.
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Lists are compared as sets (the phone's build does not care for the order
// of sources and libraries); a name given twice is a mistake of its own.
void CompareList(const std::string& module, const std::string& property,
                 const std::vector<std::string>& cmake, const std::vector<std::string>& bp,
                 std::vector<std::string>* differences) {
  // Duplicates on the CMake side collapse without notice; only duplicates in Android.bp are
  // reported.
  std::set<std::string> want(cmake.begin(), cmake.end());
  std::set<std::string> have;
  for (const std::string& item : bp)
    if (!have.insert(item).second)
      differences->push_back(module + ": " + property + " lists " + item + " twice");
  std::set<std::string> only_cmake, only_bp;
  // Example: CMake {a.cpp, b.cpp} against Android.bp {b.cpp, c.cpp} reports a.cpp as only in CMake
  // and c.cpp as only in Android.bp.
  std::set_difference(want.begin(), want.end(), have.begin(), have.end(),
                      std::inserter(only_cmake, only_cmake.end()));
  std::set_difference(have.begin(), have.end(), want.begin(), want.end(),
                      std::inserter(only_bp, only_bp.end()));
  if (!only_cmake.empty())
    differences->push_back(module + ": " + property + " only in CMake: " + Joined(only_cmake));
  if (!only_bp.empty())
    differences->push_back(module + ": " + property + " only in Android.bp: " + Joined(only_bp));
}

void CompareText(const std::string& module, const std::string& property,
                 const std::string& cmake, const std::string& bp,
                 std::vector<std::string>* differences) {
  if (cmake != bp)
    differences->push_back(module + ": " + property + " is \"" + bp + "\" in Android.bp, \"" +
                           cmake + "\" in CMake");
}

void CompareModule(const ManifestModule& want, const blueprint::Module& have,
                   std::vector<std::string>* differences) {
  const std::string& name = want.module;
  CompareText(name, "module type", want.type, have.type, differences);
  CompareList(name, "srcs", want.srcs, have.List("srcs"), differences);
  CompareList(name, "shared_libs", want.shared_libs, have.List("shared_libs"), differences);
  // cflags and cppflags are pooled into one list because the manifest has a single cflags list.
  std::vector<std::string> flags = have.List("cflags");
  for (const std::string& flag : have.List("cppflags")) flags.push_back(flag);
  CompareList(name, "cflags and cppflags", want.cflags, flags, differences);
  CompareList(name, "ldflags", want.ldflags, have.List("ldflags"), differences);
  CompareText(name, "cpp_std", want.cpp_std, have.Text("cpp_std"), differences);
  CompareText(name, "version_script", want.version_script, have.Text("version_script"),
              differences);
  CompareText(name, "relative_install_path", want.relative_install_path,
              have.Text("relative_install_path"), differences);
  // Only `vendor: true` places a module; the other spellings would hide a
  // partition from this check.
  for (const char* other : {"proprietary", "soc_specific", "product_specific", "system_ext_specific"})
    if (have.properties.count(other) != 0)
      differences->push_back(name + ": gives its partition by " + other + "; use vendor: true");
  // Any value other than "true", including none at all, counts as the system partition.
  std::string partition = have.Text("vendor") == "true" ? "vendor" : "system";
  CompareText(name, "partition", want.partition, partition, differences);
}

}  // namespace

bool ReadManifest(const std::string& text, std::vector<ManifestModule>* modules,
                  std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  ManifestModule module;
  bool open = false;
  while (std::getline(lines, line)) {
    ++number;
    if (line.empty()) continue;
    // The key runs up to the first blank, and the value is the rest, blanks included. A line
    // without a blank has an empty value.
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "end") {
      // An "end" line appends the module even if no key came before it, so a lone "end" adds an
      // empty module.
      modules->push_back(module);
      module = ManifestModule();
      open = false;
      continue;
    }
    // The maps are rebuilt for each line and point into the current module, which is replaced
    // after each "end".
    std::map<std::string, std::string*> texts = {
        {"module", &module.module},
        {"type", &module.type},
        {"folder", &module.folder},
        {"partition", &module.partition},
        {"relative_install_path", &module.relative_install_path},
        {"cpp_std", &module.cpp_std},
        {"version_script", &module.version_script}};
    std::map<std::string, std::vector<std::string>*> lists = {{"srcs", &module.srcs},
                                                              {"shared_libs", &module.shared_libs},
                                                              {"cflags", &module.cflags},
                                                              {"ldflags", &module.ldflags}};
    // A text key overwrites, so its last line wins; each list line appends one item.
    if (texts.count(key) != 0) {
      *texts[key] = value;
    } else if (lists.count(key) != 0) {
      lists[key]->push_back(value);
    } else {
      *error = "manifest line " + std::to_string(number) + ": unknown key " + key;
      return false;
    }
    // Any key line leaves the module open until an "end" line closes it.
    open = true;
  }
  // A manifest whose last module has no "end" is refused, and the error names that module.
  if (open) {
    *error = "manifest ends inside module " + module.module;
    return false;
  }
  return true;
}

std::vector<std::string> Compare(const std::vector<ManifestModule>& manifest,
                                 const std::string& folder,
                                 const std::vector<blueprint::Module>& blueprint) {
  std::vector<std::string> differences;
  std::map<std::string, const blueprint::Module*> by_name;
  for (const blueprint::Module& module : blueprint) {
    // Defaults and header-only libraries are not matched against CMake, on either side.
    if (module.type == "cc_defaults" || module.type == "cc_library_headers") continue;
    // For a repeated name the first module is kept and the repetition is reported.
    if (!by_name.emplace(module.Name(), &module).second)
      differences.push_back("Android.bp defines " + module.Name() + " twice");
  }
  std::set<std::string> built;
  for (const ManifestModule& want : manifest) {
    // The manifest covers every folder, so only modules from this folder are compared.
    if (want.folder != folder) continue;
    built.insert(want.module);
    auto found = by_name.find(want.module);
    if (found == by_name.end()) {
      differences.push_back(want.module + ": built by CMake, missing from Android.bp");
      continue;
    }
    CompareModule(want, *found->second, &differences);
  }
  // by_name is ordered, so modules found only in Android.bp are reported in name order, each with
  // its line.
  for (const auto& [name, module] : by_name)
    if (built.count(name) == 0)
      differences.push_back(name + ": in Android.bp (line " + std::to_string(module->line) +
                            "), not built by CMake");
  return differences;
}

}  // namespace android_bp
