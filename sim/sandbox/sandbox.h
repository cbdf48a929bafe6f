#pragma once
// The pieces of the phone's sandbox, shared by Phone::SandboxCommand (one
// sandbox per program) and the served phone (one sandbox for its life).
#include <string>
#include <utility>
#include <vector>

namespace sim {

// bubblewrap and its mounts: a user namespace of its own (uid and gid 0
// inside, the caller's outside) with every capability dropped and no new
// privileges; its own process, IPC, host name, cgroup and network
// namespaces; the host's folders read-only; its own /proc, /tmp and /run; a
// /dev of null, zero, full, random, urandom and tty and the simulated nodes
// of the drivers' testbed in `testbed_dir` (with the pseudo-terminals umockdev
// plays them with, alone in /dev/pts); the phone's own
// /mnt, /vendor and /data and its state directory, writable (nosuid), with
// the state's control folder hidden; other phones' states hidden; the
// phone's own /etc/passwd and /etc/group over the host's. Options and the
// command follow.
//
// /system (the build's system folder) is read-only, and so is /vendor but
// on an engineering build (or a phone with no build type: one never
// served), whose /vendor stays writable for the station scripts that put
// firmware and modules there. With verity off (adb disable-verity, then a
// boot) both take an overlay whose upper layer is kept in the state
// (kOverlayDir), mounted by `mounter` (libexec/phone_mounts, with the
// capabilities of the phone's own user namespace, which it drops before
// the command runs): `mounter` is filled with the words that go between
// "--" and the command, and stays empty when there is nothing to mount.
// kRemountable (the served phone's sandbox): the overlays take writes once
// made writable (RemountWritable); kReadOnly (a plain phone's command): the
// upper layers are read only. With verity on, the overlays are dropped.
enum class Overlays { kReadOnly, kRemountable };
//
// `userns_fd` >= 0 (an inherited descriptor of MakePhoneUserNamespace's):
// the sandbox joins that namespace instead, where the phone's users exist,
// and its first process keeps what it needs to start commands as them and
// signal them (setting uid, gid and groups, kill, chown, dropping
// capabilities), which the launcher drops before any program runs (the
// mounter, when there is one, keeps those and drops the rest).
std::vector<std::string> SandboxRoot(const std::string& state_dir, const std::string& testbed_dir,
                                     Overlays overlays = Overlays::kReadOnly, std::vector<std::string>* mounter = nullptr,
                                     int userns_fd = -1);

// Whether the phone of `state_dir` has verity off from its next boot on.
bool VerityDisabled(const std::string& state_dir);
// The folders that take an overlay when verity is off: "/system", and
// "/vendor" but where it is writable as it is (SandboxRoot).
std::vector<std::string> OverlaidPartitions(const std::string& state_dir);

// "NAME", "value" pairs every program on the phone gets on top of its own
// environment: the phone's state directory, time scale, drivers (umockdev),
// PATH and preloads.
std::vector<std::pair<std::string, std::string>> PhoneEnvironment(const std::string& state_dir, double time_scale,
                                                                  const std::string& testbed_dir);

// The directory a command started from the host's `cwd` starts in on the
// phone of `state_dir`: `cwd` itself where the phone sees the host's
// folders, "/" for one under the host's /tmp or /run (the phone has its
// own), unless it is inside the phone's state.
std::string PhoneDirectory(const std::string& cwd, const std::string& state_dir);

// Whether an environment variable of the caller's would reach into the host
// from the phone (agents, sessions, displays, the host's home and temporary
// folder, credentials); such variables never reach the phone.
bool ReachesHost(const std::string& name);

// A program name as the phone's PATH finds it, as a path inside the sandbox
// of the phone in `state_dir` (its /system/bin, its /vendor/bin; java is the
// phone's), then the build's programs, the host's usual folders and
// `caller_path` (the caller's PATH), for programs elsewhere on the host. A
// path stays as it is; the name itself when nothing matches.
std::string FindProgram(const std::string& name, const std::string& state_dir, const std::string& caller_path);

}  // namespace sim
