#pragma once
// Who owns a kept phone's drivers. Its state directory holds control/lock;
// the process that owns the drivers (a served phone's server for its whole
// life, or a plain phone for its run) holds an open-file-description lock on
// it and writes its pid and role into it. The kernel drops the lock when
// that process dies, however it dies, so the record of a dead owner is never
// believed: it is read only while someone holds the lock.
#include <memory>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "phone_layout.h"

namespace sim {

// Owner-only folder of the state directory: lock, socket, the server's log.
inline constexpr char kControlDir[] = PHONE_CONTROL_DIR;
inline constexpr char kLockFile[] = PHONE_CONTROL_LOCK_FILE;
inline constexpr char kSocketFile[] = PHONE_CONTROL_SOCKET_FILE;
// Present while the served phone is in its bootloader: the serving
// process's other parts (its adb daemon) look at it without a request.
inline constexpr char kBootloaderFile[] = PHONE_CONTROL_BOOTLOADER_FILE;
inline constexpr char kServerLogFile[] = PHONE_CONTROL_LOG_FILE;
// The folder of the drivers' testbed while they run (StartDriverSet).
inline constexpr char kTestbedNoteFile[] = PHONE_CONTROL_TESTBED_FILE;

enum class StateRole { kServe, kRun };

struct StateHolder {
  int pid = 0;
  StateRole role = StateRole::kRun;
  bool known = false;  // false while the holder has not written its record yet
};

class StateLock {
 public:
  // Takes the lock on a phone's `state_dir` without waiting and records
  // this process in `role`; null when another process holds it. Throws
  // std::runtime_error when the control folder cannot be made.
  static std::unique_ptr<StateLock> TryTake(const std::string& state_dir, StateRole role);
  // The lock for a plain phone: waits while another plain phone runs there;
  // throws std::runtime_error naming the process that serves it.
  static std::unique_ptr<StateLock> TakeForRun(const std::string& state_dir);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  explicit StateLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The process holding the lock on `state_dir`, without taking it; nullopt
// when nobody holds it.
std::optional<StateHolder> LockHolder(const std::string& state_dir);

// <state_dir>/control/<name>.
std::string ControlPath(const std::string& state_dir, const char* name);
// Makes the control folder (mode 0700) when missing; throws
// std::runtime_error when it is not a folder of this user's.
void MakeControlDir(const std::string& state_dir);

// "refusing to serve DIR: ..." when another user owns `state_dir`.
void RefuseOtherUsersState(const std::string& state_dir, const char* action);

}  // namespace sim
