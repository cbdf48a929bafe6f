#pragma once
// What the daemon's connections and services share.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "keys.h"
#include "base/unique_fd.h"
#include "sim/adb_daemon.h"
#include "sim/served_phone.h"

namespace sim::adb {

class Connection;

// The features the phone's side really offers, as the connect banner lists them.
inline constexpr char kFeatures[] = "shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir";

// What a host that is not in yet may cost: it is in within this time of
// connecting or dropped (waiting for its key to be trusted included; the
// adb server connects again on its own), and no more than this many such
// connections are kept at once (others are closed as they come).
inline constexpr int kLoginSeconds = 10;
inline constexpr int kMaxLoggingIn = 8;
// How long a stop waits for the connections' threads before it goes on
// without them.
inline constexpr int kStopSeconds = 3;
// How long a restarting daemon lets its last answer travel before it hangs up.
inline constexpr int kRestartDelayMs = 250;

struct Daemon {
  std::string state_dir;
  AdbOptions options;
  ServedPhone phone() const;
  // "device::ro.product.name=...;ro.product.model=...;ro.product.device=...;features=..."
  std::string Banner() const;
  // The value of a property of the phone, or `fallback`.
  std::string Property(const char* key, const std::string& fallback) const;
  // Every connection drops, then the phone reboots, as a phone does after
  // `adb reboot` (target "bootloader" or "fastboot": into its bootloader).
  void Reboot(const std::string& target);
  // The daemon restarts: every connection drops, the phone stays up.
  void Restart();
  // Whether shells run as root: always on a phone that is not secure
  // (ro.secure=0), after `adb root` on a debuggable one, never otherwise.
  bool RunsAsRoot() const;
  bool InBootloader() const;
  // A socket made on the phone (libexec/phone_socket VERB ADDRESS): connected
  // ("connect") or listening ("listen"); an invalid one, with `problem`
  // said, when it cannot be made.
  UniqueFd PhoneSocket(const std::string& verb, const std::string& address, std::string* problem) const;
  // The phone's trusted keys as they are now; a file refused is said once
  // in the phone's log.
  KeyList Keys();
  // A connection's host is in: it no longer counts as logging in.
  void LoggedIn(const Connection& connection);

  std::mutex mu;  // below
  std::condition_variable changed;
  std::set<std::shared_ptr<Connection>> connections;
  std::set<const Connection*> logging_in;  // not in yet
  int running = 0;  // connection threads and reboots under way
  bool stopping = false;
  bool refusing = false;           // connections are closed as they come (too many logging in)
  std::string keys_problem;        // the last one said about adb_keys
};

}  // namespace sim::adb
