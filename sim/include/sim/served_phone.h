#pragma once
// The served phone: one long-lived process per phone state that owns the
// drivers and a sandbox that stays up, and runs commands in it on request
// through a socket in the state directory (sim/served/README.md).
//
//   sim::ServeOptions options;
//   options.state_dir = dir;
//   sim::PhoneServer server(options);                 // or: phonesim --state DIR serve
//   std::thread serving([&] { server.Serve(); });
//   auto phone = sim::ServedPhone::Connect(dir);
//   int status = phone->Run({.argv = {"calibrix", "-w", "measure", "-t", "p", "-c", "5"}});
//   phone->Stop();
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/phone_profile.h"

namespace sim {

struct ServeOptions {
  std::string state_dir;
  double time_scale = 1;   // as Phone::SetTimeScale, for every command and the drivers
  std::string serial;      // ro.serialno at every start; empty: the phone's own, else DefaultSerial
  std::string scenario;    // applied once the drivers are up (the scenario format)
  PhoneProfile profile = DefaultProfile();  // its identity properties, set at every boot
  // Seconds (of the phone's clock: a time scale shortens them) from each
  // boot until sys.boot_completed is set.
  double boot_seconds = 3;
  bool in_bootloader = false;  // the phone starts in its bootloader, not booted
};

class PhoneServer {
 public:
  // Takes the phone in options.state_dir (made when missing), starts its
  // drivers and sandbox and listens on its socket. Throws
  // std::runtime_error, changing nothing, for a directory that is not a
  // phone's, belongs to another user or is served already (naming the
  // serving process); waits while a plain phone runs on it.
  explicit PhoneServer(const ServeOptions& options);
  // Kills what still runs, stops the drivers (saving their state) and
  // removes the socket.
  ~PhoneServer();
  PhoneServer(const PhoneServer&) = delete;
  PhoneServer& operator=(const PhoneServer&) = delete;

  // Answers requests until a stop request or Stop(); returns once every
  // command has ended and the state is free.
  void Serve();
  // Ends Serve() from another thread, or from a signal handler.
  void Stop();
  // `watch` is told now, and after every restart (reset, reboot), whether
  // the phone is in its bootloader; it runs on the restarting request's
  // thread and must not wait for requests of its own.
  void WatchBootloader(std::function<void(bool in_bootloader)> watch);

  const std::string& state_dir() const;
  const std::string& serial() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// What a served phone says about itself.
struct ServedStatus {
  pid_t pid = 0;            // the serving process
  std::string state_dir;
  std::string serial;
  double started = 0;       // phone clock (wall-clock seconds) when its drivers started
  double time_scale = 1;
  bool booted = false;      // sys.boot_completed is set
  bool in_bootloader = false;  // rebooted into its bootloader: no commands, no adb
};

// A command for the served phone. Its descriptors are the caller's own
// (pipes, a terminal, a pseudo-terminal's slave): they are handed over, not
// relayed, and the caller keeps its copies.
struct ServedCommand {
  std::vector<std::string> argv;   // argv[0]: a path, or a name looked up as Phone::Run does
  std::vector<std::string> env;    // the whole environment ("NAME=value"); the phone adds its own.
                                   // Empty: the caller's, less what reaches into the host
                                   // (sim::ReachesHost)
  std::string cwd;                 // working directory; empty: the caller's
  int in = 0, out = 1, err = 2;
  bool controlling_tty = false;    // `in` becomes the command's controlling terminal
  std::string user;                // the phone's user it runs as: "shell" (uid 2000, on a phone whose
                                   // build type has it), or empty: root
};

// The client side: a handle on the phone served from a state directory.
// Every call has a connection of its own (the first one the connection
// Connect found the server with), so one handle serves several threads and
// several commands at once.
class ServedPhone {
 public:
  ServedPhone(ServedPhone&& other) noexcept;
  ServedPhone& operator=(ServedPhone&& other) noexcept;
  ~ServedPhone();

  // The phone served from `state_dir`; nullopt when none is. A server still
  // starting is waited for. Throws std::runtime_error when a serving process
  // holds the state but does not answer, or when the socket is another user's.
  static std::optional<ServedPhone> Connect(const std::string& state_dir);

  const std::string& state_dir() const { return state_dir_; }
  ServedStatus Status() const;

  // A started command.
  class Process {
   public:
    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();  // a command not waited for is killed
    // Waits for the end: exit status, or 128 + signal. Throws
    // std::runtime_error when the served phone went away meanwhile.
    int Wait();
    // Sends `signal` to the command's process group.
    void Signal(int signal);
    // Readable once the command has ended (for callers that poll).
    int fd() const;
    // What the drivers found while it ran (unknown requests, failed writes
    // of the phone's state); filled by Wait().
    const std::vector<std::string>& problems() const { return problems_; }

   private:
    friend class ServedPhone;
    explicit Process(int connection);
    int connection_ = -1;
    int status_ = -1;
    std::vector<std::string> problems_;
  };

  Process Start(const ServedCommand& command) const;
  // Start and Wait; the problems go to the problem reporter (sim/phone.h).
  int Run(const ServedCommand& command) const;

  // Scenario lines for the drivers (Drivers::Script); throws
  // std::invalid_argument with the phone's message for a bad line.
  void Script(const std::string& scenario) const;
  std::string DriverState(const std::string& key) const;
  // Every command is killed (as when a phone's power goes), then: Reset, a
  // factory-fresh phone; Reboot, a phone rebooted. The phone keeps serving.
  void Reset() const;
  // `target` "bootloader" (or "fastboot"): the phone stays in its
  // bootloader, running nothing, until rebooted again.
  void Reboot(const std::string& target = "") const;
  // What a phone's remount does once verity is off: /system and /vendor,
  // overlaid since the boot, become writable at once. Throws
  // std::runtime_error, saying why, when they cannot (verity was on at boot).
  void Remount() const;
  // Ends the served phone once every command is killed; returns what its
  // drivers found since the last command ended.
  std::vector<std::string> Stop() const;

 private:
  ServedPhone(std::string state_dir, int spare);
  int Open() const;
  std::string state_dir_;
  // The connection Connect made to find the server, kept for the first
  // call that needs one.
  mutable std::atomic<int> spare_{-1};
};

}  // namespace sim
