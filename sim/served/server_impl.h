#pragma once
// What a PhoneServer holds; shared by its files.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "message.h"
#include "sandbox_launcher.h"
#include "sim/phone.h"
#include "sim/served_phone.h"
#include "state/state_lock.h"
#include "base/unique_fd.h"

namespace sim {

struct PhoneServer::Impl {
  ServeOptions options;
  std::string state_dir;  // canonical
  std::string serial;
  std::unique_ptr<StateLock> state_lock;
  std::unique_ptr<Phone> phone;
  std::unique_ptr<SandboxLauncher> sandbox;
  UniqueFd listener;
  UniqueFd wake;  // an eventfd: Stop()

  // Requests that use the phone are "inside"; a restart (reset, reboot) or
  // the end closes the door and waits until nobody is inside.
  std::mutex mu;
  std::condition_variable changed;
  int inside = 0;
  bool closed = false;
  bool stopping = false;
  bool stopped = false;
  std::set<int> connections;  // open ones, so that the end can hang up on them
  std::vector<std::string> last_problems;  // found when the phone stopped
  bool in_bootloader = false;  // rebooted into its bootloader: no phone up, nothing runs
  std::function<void(bool)> bootloader_watch;  // under mu
  // Tells the watch whether the phone is in its bootloader.
  void TellBootloaderWatch(bool in_bootloader);

  // Sets sys.boot_completed once the phone's boot time has passed, as init
  // does; stopped (and joined) whenever the phone goes down.
  std::thread boot_clock;
  std::mutex boot_mu;
  std::condition_variable boot_cv;
  bool boot_clock_stop = false;
  void StartBootClock();
  void StopBootClock();
  ~Impl() { StopBootClock(); }

  // The phone's drivers and sandbox up, with its serial and identity, its
  // boot clock started; and down again, returning what the drivers found.
  void Boot();
  std::vector<std::string> Halt();
  void WakeToStop();  // ends Serve(); safe in a signal handler
  // False once the phone is stopping; throws std::runtime_error while it
  // is in its bootloader.
  bool Enter();
  void Leave();
  // Kills every command and waits until no request uses the phone.
  void CloseDoor(std::unique_lock<std::mutex>& held);
  void OpenDoor();

  double started() const;
  const std::string& testbed_dir() const;
  // The drivers' state kept, and what went wrong since the last command.
  std::vector<std::string> AfterCommand();
  // Runs one connection's request.
  void Handle(UniqueFd connection);
};

// A request that uses the phone, for as long as it does; throws
// std::runtime_error once the phone is stopping.
class Inside {
 public:
  explicit Inside(PhoneServer::Impl& server) : server_(server) {
    if (!server.Enter()) throw std::runtime_error("the phone is stopping");
  }
  ~Inside() { server_.Leave(); }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  PhoneServer::Impl& server_;
};

// Marks the phone in `state_dir` as in its bootloader (control/bootloader),
// or no longer.
void MarkBootloader(const std::string& state_dir, bool in_bootloader);

// Replies "error" with `text`; false.
bool ReplyError(int connection, const std::string& text);

// The request handlers (server_requests.cpp, server_run.cpp).
void HandleRun(PhoneServer::Impl& server, int connection, Received& request);
void HandleStatus(PhoneServer::Impl& server, int connection, Received& request);
void HandleScript(PhoneServer::Impl& server, int connection, Received& request);
void HandleState(PhoneServer::Impl& server, int connection, Received& request);
void HandleReset(PhoneServer::Impl& server, int connection, Received& request);
void HandleReboot(PhoneServer::Impl& server, int connection, Received& request);
void HandleStop(PhoneServer::Impl& server, int connection, Received& request);
void HandleRemount(PhoneServer::Impl& server, int connection, Received& request);

// Wall-clock seconds and time scales as text, whatever the locale.
std::string NumberText(double value);
double TextNumber(const std::string& text);

}  // namespace sim
