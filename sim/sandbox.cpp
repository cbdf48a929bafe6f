// The sandbox every program on the phone runs in: the host's root, with the
// phone's own /mnt, /vendor, /data and /system/bin, its drivers (umockdev) and its
// preload.
#include "sandbox.h"

#include <elf.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <utility>

#include "phone_impl.h"
#include "phone_layout.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr char kSystemBin[] = "/system/bin";
constexpr char kVendorBin[] = "/vendor/bin";
constexpr char kHostPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Where the phone's own commands (getprop, setprop, logcat) are built; the
// sandbox shows the folder as /system/bin.
std::string SystemBinDir() { return BuildDir() + "/system/bin"; }

// The phone's PATH: its own commands, its vendor programs, the build's
// programs (the deliverables, which a phone has installed), then the host's
// usual folders, so that sh and coreutils work as on the host.
std::string PhonePath() {
  return std::string(kSystemBin) + ":" + kVendorBin + ":" + BuildDir() + "/bin:" + kHostPath;
}

// The phone's own preload first: its open() and close() see the program's
// calls before the device emulation does.
std::string PreloadLibraries() { return BuildDir() + "/lib/libphonepreload.so:libumockdev-preload.so.0"; }

// The machine an ELF file is built for; 0 when it is not one.
unsigned ElfMachine(const std::string& path) {
  Elf64_Ehdr header{};
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  size_t got = fread(&header, 1, sizeof header, file);
  fclose(file);
  if (got != sizeof header || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return 0;
  return header.e_machine;
}

// Whether this build's programs run under emulation (an aarch64 build on an
// x86-64 host): then the host's own programs on the phone (sh, env, a shell)
// are of another architecture than the preloads.
bool BuildIsEmulated() {
  static const bool emulated =
      ElfMachine("/proc/self/exe") != ElfMachine(FindProgram("bwrap", std::string(), getenv("PATH") ? getenv("PATH") : ""));
  return emulated;
}

}  // namespace

std::string PhoneJava() {
  const char* java = getenv("VENDOR_PHONE_JAVA");
  return java && *java ? java : SIM_PHONE_JAVA;
}

std::string BuildDir() {
  if (const char* dir = getenv("VENDOR_BUILD_DIR")) return dir;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  return fs::path(self).parent_path().parent_path().string();
}

std::string FindProgram(const std::string& name, const std::string& state_dir, const std::string& path) {
  if (name.find('/') != std::string::npos) return name;
  if (name == "java") return PhoneJava();
  const std::pair<std::string, std::string> own[] = {{SystemBinDir(), kSystemBin},
                                                     {state_dir + kVendorBin, kVendorBin}};
  for (const auto& [host, phone] : own)
    if (!state_dir.empty() && access((host + "/" + name).c_str(), X_OK) == 0) return phone + "/" + name;
  std::stringstream dirs(BuildDir() + "/bin:" + kHostPath + ":" + path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::vector<std::string> SandboxRoot(const std::string& state_dir) {
  std::vector<std::string> cmd = {"bwrap"};
  // The host's root, less what the phone has of its own.
  for (const auto& entry : fs::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    if (name == "mnt" || name == "vendor" || name == "data" || name == "system" || name == "proc" || name == "dev" ||
        name == "tmp")
      continue;
    std::string path = "/" + name;
    if (entry.is_symlink()) {
      cmd.insert(cmd.end(), {"--symlink", fs::read_symlink(entry.path()).string(), path});
    } else if (entry.is_directory()) {
      cmd.insert(cmd.end(), {"--bind", path, path});
    }
  }
  cmd.insert(cmd.end(), {"--proc", "/proc", "--dev-bind", "/dev", "/dev", "--bind", "/tmp", "/tmp", "--bind",
                         state_dir + "/mnt", "/mnt", "--bind", state_dir + "/vendor", "/vendor", "--bind",
                         state_dir + "/data", "/data"});
  if (access(SystemBinDir().c_str(), F_OK) == 0) cmd.insert(cmd.end(), {"--ro-bind", SystemBinDir(), kSystemBin});
  return cmd;
}

std::vector<std::pair<std::string, std::string>> PhoneEnvironment(const std::string& state_dir, double time_scale,
                                                                  const std::string& testbed_dir) {
  std::string existing = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  char scale[32];
  snprintf(scale, sizeof scale, "%g", time_scale);
  std::vector<std::pair<std::string, std::string>> env = {
      {PHONE_STATE_ENV, state_dir},
      {PHONE_TIME_SCALE_ENV, scale},
      {"UMOCKDEV_DIR", testbed_dir},
      {"ASAN_OPTIONS", "verify_asan_link_order=0" + (existing.empty() ? "" : ":" + existing)},
      {"PATH", PhonePath()}};
  // Only programs of the build's architecture get the preloads: under
  // emulation qemu hands them to each emulated program alone, so a host
  // program's loader never meets a library it cannot load.
  if (BuildIsEmulated()) env.emplace_back("QEMU_SET_ENV", "LD_PRELOAD=" + PreloadLibraries());
  else env.emplace_back("LD_PRELOAD", PreloadLibraries());
  return env;
}

std::vector<std::string> Phone::SandboxCommand(const std::vector<std::string>& argv) const {
  std::vector<std::string> cmd = SandboxRoot(impl_->state_dir);
  cmd.insert(cmd.begin() + 1, "--die-with-parent");
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) cmd.insert(cmd.end(), {"--chdir", cwd});
  for (const auto& [name, value] :
       PhoneEnvironment(impl_->state_dir, impl_->time_scale, impl_->driver_set().testbed_dir()))
    cmd.insert(cmd.end(), {"--setenv", name, value});
  cmd.push_back("--");
  const char* path = getenv("PATH");
  for (size_t i = 0; i < argv.size(); ++i)
    cmd.push_back(i == 0 ? FindProgram(argv[0], impl_->state_dir, path ? path : "") : argv[i]);
  return cmd;
}

}  // namespace sim
