// The sandbox every program on the phone runs in: the host's root, with the
// phone's own /mnt and /vendor, its drivers (umockdev) and its preload.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "sandbox.h"

#include "phone_impl.h"
#include "phone_layout.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// The phone's own preload first: its open() and close() see the program's
// calls before the device emulation does.
std::string PreloadLibraries() { return BuildDir() + "/lib/libphonepreload.so:libumockdev-preload.so.0"; }

}  // namespace

std::string BuildDir() {
  if (const char* dir = getenv("VENDOR_BUILD_DIR")) return dir;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  return fs::path(self).parent_path().parent_path().string();
}

std::string FindProgram(const std::string& name, const std::string& path) {
  if (name.find('/') != std::string::npos) return name;
  std::string local = BuildDir() + "/bin/" + name;
  if (access(local.c_str(), X_OK) == 0) return local;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::vector<std::string> SandboxRoot(const std::string& state_dir) {
  std::vector<std::string> cmd = {"bwrap"};
  // The host's root, less what the phone has of its own.
  for (const auto& entry : fs::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    if (name == "mnt" || name == "vendor" || name == "proc" || name == "dev" || name == "tmp") continue;
    std::string path = "/" + name;
    if (entry.is_symlink()) {
      cmd.insert(cmd.end(), {"--symlink", fs::read_symlink(entry.path()).string(), path});
    } else if (entry.is_directory()) {
      cmd.insert(cmd.end(), {"--bind", path, path});
    }
  }
  cmd.insert(cmd.end(), {"--proc", "/proc", "--dev-bind", "/dev", "/dev", "--bind", "/tmp", "/tmp", "--bind",
                         state_dir + "/mnt", "/mnt", "--bind", state_dir + "/vendor", "/vendor"});
  return cmd;
}

std::vector<std::pair<std::string, std::string>> PhoneEnvironment(const std::string& state_dir, double time_scale,
                                                                  const std::string& testbed_dir) {
  std::string existing = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  char scale[32];
  snprintf(scale, sizeof scale, "%g", time_scale);
  return {{PHONE_STATE_ENV, state_dir},
          {PHONE_TIME_SCALE_ENV, scale},
          {"UMOCKDEV_DIR", testbed_dir},
          {"ASAN_OPTIONS", "verify_asan_link_order=0" + (existing.empty() ? "" : ":" + existing)},
          {"LD_PRELOAD", PreloadLibraries()}};
}

std::vector<std::string> Phone::SandboxCommand(const std::vector<std::string>& argv) const {
  std::vector<std::string> cmd = SandboxRoot(impl_->state_dir);
  cmd.insert(cmd.begin() + 1, "--die-with-parent");
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) cmd.insert(cmd.end(), {"--chdir", cwd});
  for (const auto& [name, value] : PhoneEnvironment(impl_->state_dir, impl_->time_scale, impl_->driver_set().testbed_dir()))
    cmd.insert(cmd.end(), {"--setenv", name, value});
  cmd.push_back("--");
  const char* path = getenv("PATH");
  for (size_t i = 0; i < argv.size(); ++i) cmd.push_back(i == 0 ? FindProgram(argv[0], path ? path : "/usr/bin:/bin") : argv[i]);
  return cmd;
}

}  // namespace sim
