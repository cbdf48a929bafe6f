#include "sandbox_launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/nsfs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "base/child_exit.h"
#include "launcher_protocol.h"
#include "base/phone_users.h"
#include "sandbox/sandbox.h"

namespace sim {
namespace {

constexpr int kStartTimeoutMs = 20000;
// Where bubblewrap tells the sandbox's first process (--info-fd).
constexpr int kInfoFd = LAUNCH_CONTROL_FD + 1;
// Where bubblewrap finds the phone's user namespace.
constexpr int kUserNamespaceFd = LAUNCH_CONTROL_FD + 2;

// The host's pid of the sandbox's first process, from what bubblewrap
// wrote to `info` ({"child-pid": N, ...}); 0 when it said none.
pid_t ChildPid(int info) {
  std::string text;
  char chunk[512];
  ssize_t n;
  // To its end: bubblewrap closes it once written, the launcher at its start.
  pollfd readable = {info, POLLIN, 0};
  while (text.size() < 4096 && poll(&readable, 1, kStartTimeoutMs) == 1 && (n = read(info, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(n));
  size_t at = text.find("\"child-pid\"");
  if (at == std::string::npos || (at = text.find(':', at)) == std::string::npos) return 0;
  long pid = strtol(text.c_str() + at + 1, nullptr, 10);
  return pid > 0 && pid < (1L << 22) ? static_cast<pid_t>(pid) : 0;
}

bool SendHeader(int socket, const launch_header& header, const std::string& words = {},
                const int* fds = nullptr) {
  iovec parts[2] = {{const_cast<launch_header*>(&header), sizeof header},
                    {const_cast<char*>(words.data()), words.size()}};
  msghdr message = {};
  message.msg_iov = parts;
  message.msg_iovlen = words.empty() ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
  if (fds != nullptr) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * 3);
    memcpy(CMSG_DATA(rights), fds, sizeof(int) * 3);
  }
  ssize_t sent;
  do {
    sent = sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof header + words.size());
}

}  // namespace

SandboxLauncher::SandboxLauncher(const std::string& state_dir, const std::string& testbed_dir,
                                 const std::string& launcher_program, std::function<void()> lost,
                                 bool phone_users)
    : lost_(std::move(lost)) {
  UniqueFd userns;
  if (phone_users) {
    std::string problem;
    userns.Reset(MakePhoneUserNamespace(&problem));
    if (!userns.valid()) throw std::runtime_error(problem);
  }
  std::vector<std::string> mounter;
  std::vector<std::string> cmd =
      SandboxRoot(state_dir, testbed_dir, Overlays::kRemountable, &mounter, userns.valid() ? kUserNamespaceFd : -1);
  // Nothing of the serving process's environment: each command gets its own.
  cmd.push_back("--clearenv");
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) cmd.insert(cmd.end(), {"--setenv", name, value});
  // Overlays: their folders (DEST LOWER pairs between the overlay folder
  // and "--"), and the first process's pid to reach its namespaces by.
  size_t first = mounter.size() > 1 && mounter[1] == "--keep" ? 5 : 3;
  for (size_t i = first; i + 1 < mounter.size(); i += 2) overlaid_.push_back(mounter[i]);
  UniqueFd info_read, info_write;
  if (!overlaid_.empty()) {
    UniqueFd info_low;
    if (!MakePipe(&info_read, &info_low, O_CLOEXEC | O_NONBLOCK))
      throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    // Above the descriptors the child sets up, so that none lands on it.
    info_write.Reset(fcntl(info_low.get(), F_DUPFD_CLOEXEC, 10));
    cmd.insert(cmd.end(), {"--info-fd", std::to_string(kInfoFd)});
  }
  cmd.insert(cmd.end(), {"--as-pid-1", "--"});
  cmd.insert(cmd.end(), mounter.begin(), mounter.end());
  cmd.push_back(launcher_program);
  // The folders the shell user writes to: /data/local/tmp (the shell
  // group's) and shared storage (sdcard_rw's, a group of the shell user's),
  // root's too (the phone's root holds no capability to pass a folder's
  // mode). The state itself lets the phone's users pass (to its
  // properties, its programs), not list it.
  if (phone_users)
    cmd.insert(cmd.end(), {"0:" + std::to_string(kShellUid) + ":2771:/data/local/tmp", "0:1015:2775:/data/media/0",
                           "0:0:0711:" + state_dir});
  std::vector<char*> args;
  for (std::string& word : cmd) args.push_back(word.data());
  args.push_back(nullptr);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error(std::string("socketpair: ") + strerror(errno));
  control_.Reset(pair[0]);
  UniqueFd launcher_end(pair[1]);
  UniqueFd nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Only descriptor work between fork and exec: other threads may hold locks.
  bwrap_ = fork();
  if (bwrap_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (bwrap_ == 0) {
    // Out of the way first: the namespace's descriptor may be number 3.
    int namespace_fd = userns.valid() ? fcntl(userns.get(), F_DUPFD_CLOEXEC, kUserNamespaceFd + 1) : -1;
    dup2(nothing.get(), 0);
    dup2(launcher_end.get(), LAUNCH_CONTROL_FD);
    if (info_write.valid()) dup2(info_write.get(), kInfoFd);
    if (namespace_fd >= 0) dup2(namespace_fd, kUserNamespaceFd);
    char* nothing_more[] = {nullptr};
    execvpe(args[0], args.data(), nothing_more);
    _exit(127);
  }
  launcher_end.Reset();
  info_write.Reset();
  userns.Reset();
  pollfd ready = {control_.get(), POLLIN, 0};
  launch_header header = {};
  if (poll(&ready, 1, kStartTimeoutMs) != 1 || recv(control_.get(), &header, sizeof header, 0) != sizeof header ||
      header.kind != LAUNCH_READY) {
    control_.Reset();
    kill(bwrap_, SIGKILL);
    int status = WaitForExit(bwrap_);
    throw std::runtime_error("the phone's sandbox did not start (bubblewrap ended with status " +
                             std::to_string(status) + ")");
  }
  // The launcher is up, so bubblewrap has said who it is: its namespaces
  // are kept for remounts (ns_get_userns: the user namespace that owns the
  // mount namespace, which the mounter made).
  if (info_read.valid()) {
    pid_t child = ChildPid(info_read.get());
    sandbox_pid_ = child;
    if (child > 0) mount_ns_.Reset(open(("/proc/" + std::to_string(child) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC));
    if (mount_ns_.valid()) user_ns_.Reset(ioctl(mount_ns_.get(), NS_GET_USERNS));
    if (user_ns_.valid()) fcntl(user_ns_.get(), F_SETFD, FD_CLOEXEC);
  }
  reader_ = std::thread([this] { ReadExits(); });
}

SandboxLauncher::~SandboxLauncher() { Shutdown(); }

void SandboxLauncher::Finish(Launch& launch, int status) {
  launch.status = status;
  uint64_t one = 1;
  if (write(launch.done.get(), &one, sizeof one) != sizeof one) {
    // An eventfd takes a write until its counter is full: cannot fail here.
  }
}

void SandboxLauncher::ReadExits() {
  for (;;) {
    launch_header header;
    ssize_t got = recv(control_.get(), &header, sizeof header, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != sizeof header) break;
    if (header.kind != LAUNCH_EXIT) continue;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = running_.find(header.id);
    if (it == running_.end()) continue;
    Finish(*it->second, static_cast<int>(header.value));
    running_.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    gone_ = true;
    for (auto& [id, launch] : running_) Finish(*launch, 128 + SIGKILL);
    running_.clear();
  }
  if (!shutting_down_ && lost_) lost_();
}

std::shared_ptr<SandboxLauncher::Launch> SandboxLauncher::Start(const std::string& program,
                                                                const std::vector<std::string>& argv,
                                                                const std::vector<std::string>& env,
                                                                const std::string& cwd, const int fds[3], bool tty,
                                                                uint32_t uid) {
  auto launch = std::make_shared<Launch>();
  launch->done.Reset(eventfd(0, EFD_CLOEXEC));
  if (!launch->done.valid()) throw std::runtime_error(std::string("eventfd: ") + strerror(errno));
  std::string words = cwd + '\0' + program + '\0';
  for (const std::string& word : argv) words += word + '\0';
  for (const std::string& entry : env) words += entry + '\0';
  std::lock_guard<std::mutex> lock(mu_);
  launch->id = next_id_++;
  launch_header header = {LAUNCH_START, launch->id, uid, tty ? LAUNCH_TTY : 0u, static_cast<uint32_t>(argv.size()),
                          static_cast<uint32_t>(env.size())};
  if (gone_ || sizeof header + words.size() > LAUNCH_MAX_BYTES || argv.empty() ||
      !SendHeader(control_.get(), header, words, fds)) {
    Finish(*launch, gone_ ? 128 + SIGKILL : 126);
    return launch;
  }
  running_[launch->id] = launch;
  return launch;
}

void SandboxLauncher::Signal(const Launch& launch, int signal) {
  std::lock_guard<std::mutex> lock(mu_);
  if (gone_ || running_.count(launch.id) == 0) return;
  launch_header header = {LAUNCH_SIGNAL, launch.id, static_cast<uint32_t>(signal), 0, 0, 0};
  SendHeader(control_.get(), header);
}

// Under emulation (an aarch64 build run by qemu) this process can neither
// ask a namespace for its owner nor enter a user namespace (the emulator
// has threads): the host's nsenter(1) and mount(8) do it instead.
bool SandboxLauncher::RemountThroughHost(std::string* problem) {
  if (sandbox_pid_ <= 0) {
    *problem = "the sandbox's namespaces are out of reach";
    return false;
  }
  for (const std::string& folder : overlaid_) {
    std::string target = std::to_string(sandbox_pid_);
    const char* argv[] = {"/usr/bin/nsenter", "--target", target.c_str(), "--user", "--mount", "--preserve-credentials",
                          "--", "/bin/mount", "-o", "remount,bind,rw,nosuid,nodev", folder.c_str(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
      char* nothing[] = {nullptr};
      execve(argv[0], const_cast<char* const*>(argv), nothing);
      _exit(127);
    }
    if (pid < 0 || WaitForExit(pid) != 0) {
      *problem = "nsenter could not make " + folder + " writable";
      return false;
    }
  }
  return true;
}

bool SandboxLauncher::RemountWritable(std::string* problem) {
  if (overlaid_.empty()) {
    *problem = "no overlay";
    return false;
  }
  if (!mount_ns_.valid() || !user_ns_.valid()) return RemountThroughHost(problem);
  UniqueFd report_read, report_write;
  if (!MakePipe(&report_read, &report_write)) {
    *problem = std::string("pipe: ") + strerror(errno);
    return false;
  }
  std::vector<const char*> folders;
  for (const std::string& folder : overlaid_) folders.push_back(folder.c_str());
  // Only system calls between fork and exit: other threads may hold locks.
  pid_t pid = fork();
  if (pid == 0) {
    int error = 0;
    if (setns(user_ns_.get(), CLONE_NEWUSER) != 0 || setns(mount_ns_.get(), CLONE_NEWNS) != 0) error = errno;
    for (size_t i = 0; error == 0 && i < folders.size(); ++i) {
      // The mount's other flags stay as they are.
      struct statvfs about;
      unsigned long flags = MS_REMOUNT | MS_BIND;
      if (statvfs(folders[i], &about) != 0) {
        error = errno;
        break;
      }
      const struct {
        unsigned long st, ms;
      } kept[] = {{ST_NOSUID, MS_NOSUID},     {ST_NODEV, MS_NODEV},         {ST_NOEXEC, MS_NOEXEC},
                  {ST_NOATIME, MS_NOATIME},   {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
      for (const auto& flag : kept)
        if (about.f_flag & flag.st) flags |= flag.ms;
      if (mount(nullptr, folders[i], nullptr, flags, nullptr) != 0) error = errno;
    }
    if (write(report_write.get(), &error, sizeof error) != sizeof error) _exit(2);
    _exit(error == 0 ? 0 : 1);
  }
  report_write.Reset();
  int error = EIO;
  if (pid < 0) {
    error = errno;
  } else {
    ssize_t got;
    do {
      got = read(report_read.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got != sizeof error) error = EIO;
    WaitForExit(pid);
  }
  report_read.Reset();
  if (error != 0) *problem = strerror(error);
  return error == 0;
}

void SandboxLauncher::Shutdown() {
  if (bwrap_ < 0) return;
  shutting_down_ = true;
  shutdown(control_.get(), SHUT_RDWR);  // the launcher kills every command and ends
  if (reader_.joinable()) reader_.join();
  WaitForExit(bwrap_);
  bwrap_ = -1;
  control_.Reset();
}

}  // namespace sim
