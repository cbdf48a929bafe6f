// Host hardware-module loader. Looks for "<class>.<variant>.so" in the
// module directories, variant taken from the properties
// "ro.hardware.<class>", "ro.hardware", "ro.product.board",
// "ro.board.platform" in that order, then "default". Directories: those in
// HAL_MODULE_PATH (colon-separated, for hosts without a phone), then the
// phone's /vendor/lib64/hw and /system/lib64/hw.
#include <cutils/properties.h>
#include <dlfcn.h>
#include <errno.h>
#include <hardware/hardware.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#define HW_EXPORT __attribute__((visibility("default")))

namespace {

// Builds the search order anew on each call: HAL_MODULE_PATH's entries come first, then the two
// fixed phone directories. Empty entries are skipped, so "a::b:" yields a and b.
std::vector<std::string> ModuleDirectories() {
  std::vector<std::string> dirs;
  if (const char* extra = getenv("HAL_MODULE_PATH")) {
    std::string list = extra;
    size_t start = 0;
    // The test is <= so the text after the last ':' is still taken. For "a:b", start goes 0, 2, 4,
    // and the loop stops once start passes size() 3.
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) dirs.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  dirs.push_back("/vendor/lib64/hw");
  dirs.push_back("/system/lib64/hw");
  return dirs;
}

// A variant names a file; keep it to one path component.
bool SafeName(const char* name) {
  // Rejects empty names, names starting with '.' (so ".." and hidden files) and any '/', so a
  // class, instance or variant never leaves the module directory.
  return name[0] != '\0' && name[0] != '.' && strchr(name, '/') == nullptr;
}

int Load(const char* id, const std::string& path, const hw_module_t** module) {
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
  // and not at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (handle == nullptr) return -EINVAL;
  auto* record = static_cast<hw_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
  // A record is accepted only when it carries the module tag and an id equal to the requested one.
  // Otherwise the library is closed again.
  if (record == nullptr || record->tag != HARDWARE_MODULE_TAG || record->id == nullptr ||
      strcmp(record->id, id) != 0) {
    dlclose(handle);
    return -EINVAL;
  }
  // The library stays loaded, and its handle is kept in the record.
  record->dso = handle;
  *module = record;
  return 0;
}

}  // namespace

extern "C" HW_EXPORT int hw_get_module_by_class(const char* class_id, const char* inst,
                                                const hw_module_t** module) {
  if (class_id == nullptr || module == nullptr || !SafeName(class_id)) return -EINVAL;
  std::string name = class_id;
  if (inst != nullptr) {
    if (!SafeName(inst)) return -EINVAL;
    // With an instance, files are searched as class.inst.variant.so, but Load still compares the
    // record's id with class_id alone.
    name += std::string(".") + inst;
  }
  std::vector<std::string> variants;
  char value[PROPERTY_VALUE_MAX];
  // The order of the keys sets the preference. For class "consumerir" with ro.hardware=foo,
  // ro.board.platform=bar and the other two unset, the variants are foo, bar, default.
  std::string own_key = "ro.hardware." + name;
  for (const char* key : {own_key.c_str(), "ro.hardware", "ro.product.board", "ro.board.platform"})
    if (property_get(key, value, nullptr) > 0 && SafeName(value)) variants.push_back(value);
  variants.push_back("default");

  // Variant is the outer loop: every directory is tried for one variant before the next variant is
  // tried, so a preferred variant in /system wins over default in HAL_MODULE_PATH.
  for (const std::string& variant : variants) {
    for (const std::string& dir : ModuleDirectories()) {
      std::string path = dir + "/" + name + "." + variant + ".so";
      // The first readable file ends the search. If it then fails to load, the call returns that
      // error and later candidates are not tried.
      if (access(path.c_str(), R_OK) == 0) return Load(class_id, path, module);
    }
  }
  // Reached only when no candidate file was readable.
  return -ENOENT;
}

extern "C" HW_EXPORT int hw_get_module(const char* id, const hw_module_t** module) {
  return hw_get_module_by_class(id, nullptr, module);
}
