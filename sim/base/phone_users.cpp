// The phone's user namespace: its root is the caller, its other users a
// range of host ids that own nothing else (/etc/subuid, /etc/subgid, set
// with newuidmap and newgidmap; a root caller maps them itself).
#include "base/phone_users.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/child_exit.h"
#include "base/unique_fd.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr char kNewUidMap[] = "/usr/bin/newuidmap";
constexpr char kNewGidMap[] = "/usr/bin/newgidmap";
constexpr char kUnshare[] = "/usr/bin/unshare";
constexpr char kShell[] = "/bin/sh";

// The first range of `file` (/etc/subuid or /etc/subgid) for the user
// `name` or `id` that holds kPhoneIds ids.
bool SubordinateRange(const char* file, const std::string& name, unsigned id, unsigned long* start) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string owner = line.substr(0, first);
    if (owner != name && owner != std::to_string(id)) continue;
    char* end = nullptr;
    unsigned long from = strtoul(line.c_str() + first + 1, &end, 10);
    if (end != line.c_str() + second) continue;
    unsigned long count = strtoul(line.c_str() + second + 1, &end, 10);
    if (*end != '\0' || count < kPhoneIds) continue;
    *start = from;
    return true;
  }
  return false;
}

struct IdMaps {
  bool direct = false;        // root: written straight into /proc/PID/*_map
  unsigned long uid_start = 0, gid_start = 0;
};

bool PlanMaps(IdMaps* maps, std::string* problem) {
  uid_t uid = getuid();
  passwd* entry = getpwuid(uid);
  std::string name = entry != nullptr ? entry->pw_name : std::to_string(uid);
  bool has_uids = SubordinateRange("/etc/subuid", name, uid, &maps->uid_start);
  bool has_gids = SubordinateRange("/etc/subgid", name, uid, &maps->gid_start);
  if (geteuid() == 0) {
    maps->direct = true;
    if (!has_uids) maps->uid_start = kRootRangeBase + 1;
    if (!has_gids) maps->gid_start = kRootRangeBase + 1;
    return true;
  }
  if (has_uids && has_gids && access(kNewUidMap, X_OK) == 0 && access(kNewGidMap, X_OK) == 0) return true;
  *problem = "this phone's build type (ro.secure=1) runs adb shells as its shell user (uid " +
             std::to_string(kShellUid) + "), which needs host ids for the phone's users: run phonesim as root, " +
             "or install newuidmap and newgidmap (Debian's package uidmap) and give user " + name +
             " a range of at least " + std::to_string(kPhoneIds) + " ids in /etc/subuid and /etc/subgid (e.g. \"" +
             name + ":100000:65536\"); an eng build (ro.secure=0) needs none";
  return false;
}

bool WriteText(const std::string& path, const std::string& text) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd.valid() && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool RunMapper(const char* program, pid_t pid, unsigned id, unsigned long start) {
  std::string args[] = {program, std::to_string(pid), "0", std::to_string(id), "1", "1", std::to_string(start),
                        std::to_string(kPhoneIds)};
  char* argv[9];
  for (int i = 0; i < 8; ++i) argv[i] = args[i].data();
  argv[8] = nullptr;
  pid_t mapper = fork();
  if (mapper < 0) return false;
  if (mapper == 0) {
    execv(program, argv);
    _exit(127);
  }
  return WaitForExit(mapper) == 0;
}

bool WriteMaps(const IdMaps& maps, pid_t pid) {
  if (!maps.direct) return RunMapper(kNewUidMap, pid, getuid(), maps.uid_start) &&
                           RunMapper(kNewGidMap, pid, getgid(), maps.gid_start);
  std::string proc = "/proc/" + std::to_string(pid);
  auto map = [](unsigned id, unsigned long start) {
    return "0 " + std::to_string(id) + " 1\n1 " + std::to_string(start) + " " + std::to_string(kPhoneIds) + "\n";
  };
  return WriteText(proc + "/uid_map", map(getuid(), maps.uid_start)) &&
         WriteText(proc + "/gid_map", map(getgid(), maps.gid_start));
}

// What the child runs once in its new user namespace (descriptor 3: to
// the parent, 4: from it): says it is in, waits until the parent mapped it
// ("g"), then runs the words after the script, or (none) keeps user
// namespaces out of the namespace, says so ("d", or "f" when it cannot) and
// waits until the parent lets go. Whatever it does after the mapping is a
// new program: the shell was started before its uid was the namespace's
// root, and so without the namespace's capabilities.
constexpr char kHelperScript[] =
    "printf u >&3 && read -r go <&4 && [ \"$go\" = g ] || exit 1\n"
    "[ $# -eq 0 ] || exec \"$@\"\n"
    "exec /bin/sh -c 'if echo 0 >/proc/sys/user/max_user_namespaces; then printf d >&3; else printf f >&3; fi\n"
    "while read -r _ <&4; do :; done'\n";

// A child in a new user namespace, mapped, that then runs `exec_argv`, or
// (none) keeps user namespaces out of it and waits. The namespace is made
// by the host's own unshare(1), not by this process: a program under
// emulation (an aarch64 build run by qemu) has threads of the emulator's,
// and a process with threads cannot enter a user namespace. Between fork
// and exec only system calls: the caller may have threads.
struct Helper {
  pid_t pid = -1;
  UniqueFd from_child;  // the child writes one byte per step
  UniqueFd to_child;    // closing it ends a waiting child
};

Helper StartHelper(const IdMaps& maps, const char* const* exec_argv) {
  Helper helper;
  UniqueFd up_read, up_write, down_read, down_write;
  if (!MakePipe(&up_read, &up_write) || !MakePipe(&down_read, &down_write)) return helper;
  std::vector<const char*> argv = {kUnshare, "--user", "--", kShell, "-c", kHelperScript, "phone-users"};
  for (const char* const* word = exec_argv; word != nullptr && *word != nullptr; ++word) argv.push_back(*word);
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Above 4 first, so that neither lands on the other's number.
    int to_parent = fcntl(up_write.get(), F_DUPFD_CLOEXEC, 5), from_parent = fcntl(down_read.get(), F_DUPFD_CLOEXEC, 5);
    if (to_parent < 0 || from_parent < 0 || dup2(to_parent, 3) != 3 || dup2(from_parent, 4) != 4) _exit(1);
    execv(kUnshare, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  up_write.Reset();
  down_read.Reset();
  char ready = 0;
  if (pid < 0 || read(up_read.get(), &ready, 1) != 1 || ready != 'u' || !WriteMaps(maps, pid) ||
      write(down_write.get(), "g\n", 2) != 2) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
    }
    return helper;
  }
  helper.pid = pid;
  helper.from_child = std::move(up_read);
  helper.to_child = std::move(down_write);
  return helper;
}

int EndHelper(Helper& helper) {
  helper.to_child.Reset();
  helper.from_child.Reset();
  return WaitForExit(helper.pid);
}

}  // namespace

bool CanMapPhoneUsers(std::string* problem) {
  IdMaps maps;
  return PlanMaps(&maps, problem);
}

int MakePhoneUserNamespace(std::string* problem) {
  IdMaps maps;
  if (!PlanMaps(&maps, problem)) return -1;
  Helper helper = StartHelper(maps, nullptr);
  if (helper.pid < 0) {
    *problem = "cannot make the phone's user namespace (mapping its users failed)";
    return -1;
  }
  char limited = 0;
  int fd = -1;
  if (read(helper.from_child.get(), &limited, 1) == 1 && limited == 'd')
    fd = open(("/proc/" + std::to_string(helper.pid) + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
  else
    *problem = "cannot keep user namespaces out of the phone: /proc/sys/user/max_user_namespaces is not writable";
  kill(helper.pid, SIGKILL);  // the namespace stays while `fd` is open
  EndHelper(helper);
  if (fd < 0 && problem->empty()) *problem = std::string("cannot open the phone's user namespace: ") + strerror(errno);
  return fd;
}

bool RemovePhoneTree(const std::string& path, std::string* problem) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) return true;
  IdMaps maps;
  std::string unused;
  if (geteuid() != 0 && PlanMaps(&maps, &unused)) {
    // What the phone's users left: removed as the phone's root, who may.
    const char* argv[] = {"/bin/rm", "-rf", "--", path.c_str(), nullptr};
    Helper helper = StartHelper(maps, argv);
    if (helper.pid >= 0) EndHelper(helper);
    std::error_code gone;
    if (!fs::exists(fs::symlink_status(path, gone))) return true;
  }
  *problem = "cannot remove " + path + ": " + error.message();
  return false;
}

}  // namespace sim
