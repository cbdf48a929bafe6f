// The sandbox every program on the phone runs in: the host's root to read
// only, with the phone's own /mnt, /vendor, /data, /system/bin, /tmp and
// /dev, its drivers (umockdev) and its preload, and no privilege of the
// host's.
#include "sandbox/sandbox.h"

#include <elf.h>
#include <limits.h>
#include <linux/capability.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <utility>

#include "phone_layout.h"
#include "property_store.h"
#include "sim/phone.h"
#include "state/phone_tree.h"
#include "state/state_lock.h"
#include "state/state_dir.h"


namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr char kSystemBin[] = "/system/bin";
constexpr char kVendorBin[] = "/vendor/bin";
constexpr char kSystem[] = "/system";
constexpr char kVendor[] = "/vendor";
// What the launcher of a phone with users keeps until it starts a command:
// making the users' folders, becoming one of them, signalling their
// commands, dropping the rest.
constexpr std::pair<int, const char*> kLauncherCapabilities[] = {
    {CAP_SETUID, "CAP_SETUID"}, {CAP_SETGID, "CAP_SETGID"}, {CAP_SETPCAP, "CAP_SETPCAP"},
    {CAP_KILL, "CAP_KILL"},     {CAP_CHOWN, "CAP_CHOWN"},   {CAP_FOWNER, "CAP_FOWNER"}};
constexpr char kHostPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Where the phone's own commands (getprop, setprop, logcat) are built; the
// sandbox shows the folder as /system/bin.
std::string SystemBinDir() { return BuildDir() + "/system/bin"; }

// What /system shows: the build's system folder (its bin is /system/bin).
std::string SystemDir() { return BuildDir() + "/system"; }

// An engineering build's /vendor is writable as it is, and so is that of a
// phone with no build type (one never served, whose tests and scripts put
// files there).
bool VendorWritable(const std::string& state_dir) {
  std::string type;
  return !property_store::Read(state_dir, "ro.build.type", &type) || type.empty() || type == "eng";
}

// The phone's own /etc/NAME (its users and groups), from the build.
std::string PhoneEtcDir(const char* name) { return BuildDir() + "/share/phone/etc/" + name; }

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

bool Under(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root.back() == '/' || path[root.size()] == '/'));
}

struct TestbedNodes {
  std::vector<std::string> names;  // under /dev: "als_ps", "block/mmcblk0"
  std::vector<std::string> ptys;   // the pseudo-terminals behind them: "/dev/pts/7"
  std::vector<std::string> files;  // the files that play a block device, to write
};

// The device nodes of the drivers' testbed. umockdev plays a character
// device with a pseudo-terminal of the host's (its node a link to it).
TestbedNodes FindTestbedNodes(const std::string& testbed_dir) {
  TestbedNodes nodes;
  std::error_code error;
  fs::path dev = fs::path(testbed_dir) / "dev";
  for (fs::recursive_directory_iterator it(dev, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().lexically_relative(dev).string();
    if (name.empty() || name[0] == '.') {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    std::error_code ignored;
    if (it->is_symlink(ignored)) {
      std::string target = fs::read_symlink(it->path(), ignored).string();
      if (target.rfind("/dev/pts/", 0) == 0 && target.find("/..") == std::string::npos) nodes.ptys.push_back(target);
    } else if (it->is_directory(ignored)) {
      continue;
    } else if (it->is_regular_file(ignored)) {
      nodes.files.push_back(it->path().string());
    }
    nodes.names.push_back(name);
  }
  return nodes;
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

std::vector<std::string> SandboxRoot(const std::string& state_dir, const std::string& testbed_dir, Overlays overlays,
                                     std::vector<std::string>* mounter, int userns_fd) {
  // Nothing of the host's privileges: uid 0 in a user namespace of its own
  // (the caller outside), no capability, no new privileges (bubblewrap sets
  // them with a user namespace), no further user namespaces; the host's
  // processes, IPC, network and host name out of sight.
  std::vector<std::string> cmd = {"bwrap",         "--unshare-user", "--uid",          "0",
                                  "--gid",         "0",              "--disable-userns", "--cap-drop",
                                  "ALL",           "--unshare-pid",  "--unshare-ipc",  "--unshare-uts",
                                  "--unshare-net", "--unshare-cgroup-try", "--hostname", "localhost"};
  if (userns_fd >= 0) {
    // The phone's namespace, made already, in which no further one can be
    // made (bubblewrap checks); the launcher keeps these capabilities until
    // it starts a command, which gets none.
    cmd = {"bwrap", "--userns", std::to_string(userns_fd), "--assert-userns-disabled", "--cap-drop", "ALL"};
    for (const auto& [number, name] : kLauncherCapabilities) cmd.insert(cmd.end(), {"--cap-add", name});
    cmd.insert(cmd.end(), {"--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net", "--unshare-cgroup-try",
                           "--hostname", "localhost"});
  }
  // The host's root to read only, less what the phone has of its own.
  for (const auto& entry : fs::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    if (name == "mnt" || name == "vendor" || name == "data" || name == "system" || name == "storage" ||
        name == "sdcard" || name == "proc" || name == "dev" || name == "tmp" || name == "run")
      continue;
    std::string path = "/" + name;
    if (entry.is_symlink()) {
      cmd.insert(cmd.end(), {"--symlink", fs::read_symlink(entry.path()).string(), path});
    } else if (entry.is_directory()) {
      cmd.insert(cmd.end(), {"--ro-bind", path, path});
    }
  }
  // Its own /proc, /tmp and /run, and a /dev without the host's devices.
  cmd.insert(cmd.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--tmpfs", "/run"});
  // What the phone's programs must reach where the host keeps it: the
  // build's programs and the drivers' testbed, to read; the phone's state,
  // to write (bubblewrap's binds are nosuid), less its control folder.
  // Folders bound in beneath the phone's own /tmp or /run get parents made
  // there, open to every user of the phone (bubblewrap would make them
  // owner-only, out of the shell user's reach).
  auto open_parents = [&cmd](const std::string& path) {
    std::vector<std::string> parents;  // the deepest first
    for (fs::path parent = fs::path(path).parent_path(); parent.has_relative_path(); parent = parent.parent_path()) {
      std::string name = parent.string();
      if (name == "/tmp" || name == "/run" || !(Under(name, "/tmp") || Under(name, "/run"))) break;
      parents.push_back(name);
    }
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) cmd.insert(cmd.end(), {"--perms", "0755", "--dir", *it});
  };
  open_parents(BuildDir());
  cmd.insert(cmd.end(), {"--ro-bind", BuildDir(), BuildDir()});
  if (!testbed_dir.empty()) {
    open_parents(testbed_dir);
    cmd.insert(cmd.end(), {"--ro-bind", testbed_dir, testbed_dir});
    TestbedNodes nodes = FindTestbedNodes(testbed_dir);
    for (const std::string& node : nodes.names)
      cmd.insert(cmd.end(), {"--symlink", testbed_dir + "/dev/" + node, "/dev/" + node});
    // /dev/pts shows the drivers' pseudo-terminals and no other.
    if (!nodes.ptys.empty()) cmd.insert(cmd.end(), {"--tmpfs", "/dev/pts"});
    for (const std::string& pty : nodes.ptys) cmd.insert(cmd.end(), {"--dev-bind", pty, pty});
    for (const std::string& file : nodes.files) cmd.insert(cmd.end(), {"--bind", file, file});
  }
  // Other phones' states are out of sight: each shows its own empty
  // folder. Those under the host's /tmp and /run are hidden by the phone's
  // own, unless they sit in a folder bound in again (the build's, when the
  // build itself is under /tmp). A state removed meanwhile is let be (the
  // empty folder goes with it).
  for (const std::string& other : RememberedPhoneStates()) {
    bool hidden_already = (Under(other, "/tmp") || Under(other, "/run")) && !Under(other, BuildDir());
    if (other != state_dir && !hidden_already && !Under(state_dir, other))
      cmd.insert(cmd.end(), {"--ro-bind-try", other + "/" + kControlDir + "/" + kEmptyDir, other});
  }
  std::string control = state_dir + "/" + kControlDir;
  const std::string vendor = state_dir + "/" + PHONE_VENDOR_DIR;
  const bool vendor_writable = VendorWritable(state_dir);
  open_parents(state_dir);
  cmd.insert(cmd.end(), {"--bind", state_dir, state_dir, "--tmpfs", control, "--remount-ro", control});
  // The phone's tree. Shared storage, as a phone mounts it: /data/media/0
  // as /storage/emulated/0, reached through /storage/self/primary and
  // /sdcard (its folders open to every user of the phone, as on a phone).
  cmd.insert(cmd.end(), {"--dir", "/storage", "--dir", "/storage/emulated", "--dir", "/storage/self"});
  for (const PhoneMount& mount : kPhoneMounts) {
    bool read_only = mount.phone_path == std::string(kVendor) && !vendor_writable;
    cmd.insert(cmd.end(), {read_only ? "--ro-bind" : "--bind", state_dir + "/" + mount.state_path, mount.phone_path});
  }
  cmd.insert(cmd.end(), {"--symlink", "/storage/emulated/0", "/storage/self/primary", "--symlink",
                         "/storage/self/primary", "/sdcard"});
  // A read-only /vendor is so where the state shows too.
  if (!vendor_writable) cmd.insert(cmd.end(), {"--ro-bind", vendor, vendor});
  if (access(SystemBinDir().c_str(), F_OK) == 0)
    cmd.insert(cmd.end(), {"--dir", "/system", "--ro-bind", SystemBinDir(), kSystemBin});  // /system open to all users
  // The overlays of a phone with verity off (each a destination and its
  // lower layer), their folders made; with verity on, gone.
  std::vector<std::string> layers;
  const std::string overlay_dir = state_dir + "/" + kOverlayDir;
  if (!VerityDisabled(state_dir)) {
    RemoveOverlays(state_dir);
  } else if (mounter != nullptr) {
    for (const std::string& partition : OverlaidPartitions(state_dir)) {
      std::string lower = partition == kSystem ? SystemDir() : vendor;
      std::error_code error;
      if (!fs::is_directory(lower, error)) continue;
      std::string name = partition.substr(1);
      fs::create_directories(overlay_dir + "/" + name + "/upper", error);
      fs::create_directories(overlay_dir + "/" + name + "/work", error);
      layers.insert(layers.end(), {partition, lower});
    }
  }
  std::error_code made;
  fs::create_directory(overlay_dir, made);
  if (mounter != nullptr) mounter->clear();
  if (layers.empty()) {
    cmd.insert(cmd.end(), {"--tmpfs", overlay_dir, "--remount-ro", overlay_dir});
  } else {
    // The mounter alone has the user namespace's capabilities, until it
    // runs the command.
    cmd.insert(cmd.end(), {"--cap-add", "ALL"});
    *mounter = {BuildDir() + "/libexec/phone_mounts"};
    // A launcher of the phone's users keeps its own few.
    if (userns_fd >= 0) {
      unsigned long long keep = 0;
      for (const auto& [number, name] : kLauncherCapabilities) keep |= 1ull << number;
      mounter->insert(mounter->end(), {"--keep", std::to_string(keep)});
    }
    mounter->insert(mounter->end(), {overlays == Overlays::kRemountable ? "rw" : "ro", overlay_dir});
    mounter->insert(mounter->end(), layers.begin(), layers.end());
    mounter->push_back("--");
  }
  // The phone's users and groups by name (root, system, shell, ...).
  for (const char* file : {"passwd", "group"})
    if (access(PhoneEtcDir(file).c_str(), R_OK) == 0)
      cmd.insert(cmd.end(), {"--ro-bind", PhoneEtcDir(file), std::string("/etc/") + file});
  // The root that holds it all takes nothing new.
  cmd.insert(cmd.end(), {"--remount-ro", "/"});
  return cmd;
}

bool VerityDisabled(const std::string& state_dir) {
  return access((state_dir + "/" + kVerityDisabledFile).c_str(), F_OK) == 0;
}

std::vector<std::string> OverlaidPartitions(const std::string& state_dir) {
  std::vector<std::string> partitions = {kSystem};
  if (!VendorWritable(state_dir)) partitions.push_back(kVendor);
  return partitions;
}

std::string PhoneDirectory(const std::string& cwd, const std::string& state_dir) {
  if (Under(cwd, state_dir)) return cwd;
  return Under(cwd, "/tmp") || Under(cwd, "/run") ? "/" : cwd;
}

bool ReachesHost(const std::string& name) {
  // Named outright: the host's home, temporary folder, display and session.
  static const char* const kNames[] = {"HOME", "TMPDIR", "DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "MAIL",
                                       "KUBECONFIG", "NETRC", "OLDPWD"};
  // Agents, buses, desktops, cloud and sudo sessions.
  static const char* const kPrefixes[] = {"SSH_", "DBUS_", "XDG_", "WAYLAND_", "GPG_", "GNUPG", "KRB5",
                                          "PULSE_", "SUDO_", "AWS_", "AZURE_", "GOOGLE_", "GCLOUD_", "DOCKER_"};
  // Credentials, whatever their program calls them.
  static const char* const kParts[] = {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "CREDENTIAL", "AUTH",
                                       "COOKIE", "KEY"};
  std::string upper;
  for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* exact : kNames)
    if (upper == exact) return true;
  for (const char* prefix : kPrefixes)
    if (upper.rfind(prefix, 0) == 0) return true;
  for (const char* part : kParts)
    if (upper.find(part) != std::string::npos) return true;
  return false;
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

}  // namespace sim
