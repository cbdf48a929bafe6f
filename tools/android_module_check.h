#pragma once
// Compares the modules CMake builds for the phone (the manifest that
// cmake/AndroidModules.cmake writes) with a folder's Android.bp.
#include <string>
#include <vector>

#include "blueprint_file.h"

namespace android_bp {

// One module as CMake builds it. Lists keep the manifest's order.
struct ManifestModule {
  std::string module;
  std::string type;       // cc_binary or cc_library_shared
  std::string folder;     // relative to the tree's top
  std::string partition;  // vendor or system
  std::string relative_install_path;
  std::vector<std::string> srcs;
  std::vector<std::string> shared_libs;
  std::vector<std::string> cflags;
  std::string cpp_std;
  std::string version_script;
  std::vector<std::string> ldflags;
};

// Reads the manifest: "key value" lines, each module closed by "end".
bool ReadManifest(const std::string& text, std::vector<ManifestModule>* modules,
                  std::string* error);

// The differences between the manifest's modules of `folder` and the
// modules of that folder's Android.bp (defaults applied), one line each;
// empty when they agree. Defaults and header libraries in the file are not
// compared; every other module must be one CMake builds.
std::vector<std::string> Compare(const std::vector<ManifestModule>& manifest,
                                 const std::string& folder,
                                 const std::vector<blueprint::Module>& blueprint);

}  // namespace android_bp
