// The sandbox every program on the phone runs in: the host's root, with the
// phone's own /mnt and /vendor, its drivers (umockdev) and its preload.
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

// A program name as the phone's PATH finds it, as a path inside the sandbox;
// then the caller's PATH, for programs elsewhere on the host.
std::string Which(const std::string& name, const std::string& state_dir) {
  if (name.find('/') != std::string::npos) return name;
  if (name == "java") return PhoneJava();
  const std::pair<std::string, std::string> own[] = {{SystemBinDir(), kSystemBin},
                                                     {state_dir + kVendorBin, kVendorBin}};
  for (const auto& [host, phone] : own)
    if (access((host + "/" + name).c_str(), X_OK) == 0) return phone + "/" + name;
  const char* path = getenv("PATH");
  std::stringstream dirs(BuildDir() + "/bin:" + kHostPath + ":" + (path ? path : ""));
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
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
  static const bool emulated = ElfMachine("/proc/self/exe") != ElfMachine(Which("bwrap", std::string()));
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

std::vector<std::string> Phone::SandboxCommand(const std::vector<std::string>& argv) const {
  const std::string& s = impl_->state_dir;
  std::vector<std::string> cmd = {"bwrap", "--die-with-parent"};
  // The host's root, less what the phone has of its own.
  for (const auto& entry : fs::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    if (name == "mnt" || name == "vendor" || name == "system" || name == "proc" || name == "dev" || name == "tmp")
      continue;
    std::string path = "/" + name;
    if (entry.is_symlink()) {
      cmd.insert(cmd.end(), {"--symlink", fs::read_symlink(entry.path()).string(), path});
    } else if (entry.is_directory()) {
      cmd.insert(cmd.end(), {"--bind", path, path});
    }
  }
  cmd.insert(cmd.end(), {"--proc", "/proc", "--dev-bind", "/dev", "/dev", "--bind", "/tmp", "/tmp", "--bind",
                         s + "/mnt", "/mnt", "--bind", s + "/vendor", "/vendor"});
  if (access(SystemBinDir().c_str(), F_OK) == 0) cmd.insert(cmd.end(), {"--ro-bind", SystemBinDir(), kSystemBin});
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) cmd.insert(cmd.end(), {"--chdir", cwd});
  std::string existing = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  char scale[32];
  snprintf(scale, sizeof scale, "%g", impl_->time_scale);
  cmd.insert(cmd.end(), {"--setenv", PHONE_STATE_ENV, s, "--setenv", PHONE_TIME_SCALE_ENV, scale, "--setenv",
                         "UMOCKDEV_DIR", impl_->drivers->testbed_dir(), "--setenv", "ASAN_OPTIONS",
                         "verify_asan_link_order=0" + (existing.empty() ? "" : ":" + existing), "--setenv", "PATH", PhonePath()});
  // Only programs of the build's architecture get the preloads: under
  // emulation qemu hands them to each emulated program alone, so a host
  // program's loader never meets a library it cannot load.
  if (BuildIsEmulated()) {
    cmd.insert(cmd.end(), {"--setenv", "QEMU_SET_ENV", "LD_PRELOAD=" + PreloadLibraries(), "--"});
  } else {
    cmd.insert(cmd.end(), {"--setenv", "LD_PRELOAD", PreloadLibraries(), "--"});
  }
  for (size_t i = 0; i < argv.size(); ++i) cmd.push_back(i == 0 ? Which(argv[0], s) : argv[i]);
  return cmd;
}

}  // namespace sim
