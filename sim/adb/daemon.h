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

#include "served/unique_fd.h"
#include "sim/adb_daemon.h"
#include "sim/served_phone.h"

namespace sim::adb {

class Connection;

// The features the phone's side really offers, as the connect banner lists them.
inline constexpr char kFeatures[] = "shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir";

struct Daemon {
  std::string state_dir;
  AdbOptions options;
  ServedPhone phone() const;
  // "device::ro.product.name=...;ro.product.model=...;ro.product.device=...;features=..."
  std::string Banner() const;
  // The value of a property of the phone, or `fallback`.
  std::string Property(const char* key, const std::string& fallback) const;
  // Every connection drops, then the phone reboots, as a phone does after
  // `adb reboot`.
  void Reboot();

  std::mutex mu;  // below
  std::condition_variable changed;
  std::set<std::shared_ptr<Connection>> connections;
  int running = 0;  // connection threads and reboots under way
  bool stopping = false;
};

}  // namespace sim::adb
