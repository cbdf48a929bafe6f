#pragma once
// The served phone's sandbox: one bubblewrap for the phone's whole life, in
// a process namespace of its own, with the launcher (launcher.c) as its
// first process. Commands start through the launcher. When the sandbox is
// shut down, or the server dies and its end of the socket closes, the
// launcher ends and everything in the sandbox with it.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace sim {

class SandboxLauncher {
 public:
  struct Launch {
    uint32_t id = 0;
    UniqueFd done;                // an eventfd, readable once the command has ended
    std::atomic<int> status{-1};  // exit status, or 128 + signal
  };

  // Starts the sandbox of the phone in `state_dir`, whose drivers' testbed
  // is `testbed_dir`, with an environment of nothing but the sanitizers'
  // options; throws
  // std::runtime_error when it does not come up. `lost` is called (on
  // another thread) if the sandbox ends before Shutdown(). `phone_users`:
  // in the phone's user namespace (MakePhoneUserNamespace), where commands
  // may run as the phone's users (its shell user's folders made theirs);
  // throws std::runtime_error saying what the host lacks when it cannot be.
  SandboxLauncher(const std::string& state_dir, const std::string& testbed_dir, const std::string& launcher_program,
                  std::function<void()> lost, bool phone_users = false);
  ~SandboxLauncher();  // Shutdown()
  SandboxLauncher(const SandboxLauncher&) = delete;
  SandboxLauncher& operator=(const SandboxLauncher&) = delete;

  // Starts `program` (a path) with `argv` and exactly `env`, in `cwd`, with
  // `fds` as its standard input, output and error; `tty`: its standard input
  // becomes its controlling terminal. A command that cannot start ends at
  // once (127 not found, 126 otherwise) with a message on its stderr.
  // `uid`: the phone's user it runs as (its gid the same), with no
  // capability; a uid other than 0 needs `phone_users`.
  std::shared_ptr<Launch> Start(const std::string& program, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env, const std::string& cwd, const int fds[3],
                                bool tty, uint32_t uid = 0);
  // Sends `signal` to the command's process group.
  void Signal(const Launch& launch, int signal);
  // Kills every command and ends the sandbox; each launch not yet ended
  // ends with 128 + SIGKILL.
  void Shutdown();

  // The folders that have an overlay (verity was off when the sandbox
  // started): "/system", "/vendor"; empty when none has.
  const std::vector<std::string>& overlaid() const { return overlaid_; }
  // Makes the overlaid folders writable at once, as a phone's remount
  // does: a process of the server's own enters the sandbox's user and mount
  // namespaces (the server made them, so it may), takes the read-only flag
  // off each and ends; nothing on the phone gains a capability. False, with
  // `problem` said, when it cannot.
  bool RemountWritable(std::string* problem);

 private:
  void ReadExits();
  void Finish(Launch& launch, int status);

  std::function<void()> lost_;
  bool RemountThroughHost(std::string* problem);
  std::atomic<bool> shutting_down_{false};
  pid_t bwrap_ = -1;
  UniqueFd control_;
  std::vector<std::string> overlaid_;
  UniqueFd mount_ns_, user_ns_;  // the sandbox's, when it has overlays
  pid_t sandbox_pid_ = 0;        // its first process, on the host
  std::thread reader_;
  std::mutex mu_;  // below
  std::map<uint32_t, std::shared_ptr<Launch>> running_;
  uint32_t next_id_ = 1;
  bool gone_ = false;
};

}  // namespace sim
