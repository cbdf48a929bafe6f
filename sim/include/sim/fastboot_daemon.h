#pragma once
// A served phone's bootloader endpoint: the device side of fastboot over
// TCP, so that the real fastboot client reaches the phone while it sits in
// its bootloader (sim/fastboot/README.md). It runs in the serving process,
// beside sim::PhoneServer, which tells it when the phone enters and leaves
// its bootloader; a booted phone has no fastboot, and its port refuses.
//
//   sim::FastbootDaemon fastboot(server.state_dir(), profile, server.serial(),
//                                sim::ParseFastbootAddress("5554"));
//   server.WatchBootloader([&](bool in) { fastboot.SetListening(in); });
//   // fastboot -s tcp:127.0.0.1:5554 getvar product
#include <stdint.h>

#include <memory>
#include <string>

#include "sim/phone_profile.h"

namespace sim {

struct FastbootOptions {
  std::string address = "127.0.0.1";  // loopback unless asked
  uint16_t port = 0;                    // 0: a free port, picked once and kept
};

// "[ADDR:]PORT" (ADDR an IPv4 address); throws std::invalid_argument.
FastbootOptions ParseFastbootAddress(const std::string& text);

class FastbootDaemon {
 public:
  // For the phone served from `state_dir`, with the bootloader of `profile`
  // and `serial`. Takes the port at once (throws std::runtime_error when it
  // cannot) but listens only from SetListening(true).
  FastbootDaemon(const std::string& state_dir, const PhoneProfile& profile, const std::string& serial,
                 const FastbootOptions& options);
  // Stop()
  ~FastbootDaemon();
  FastbootDaemon(const FastbootDaemon&) = delete;
  FastbootDaemon& operator=(const FastbootDaemon&) = delete;

  // true: the port answers (again, anew); false: it refuses, and every
  // connection ends. Never waits for a connection's thread.
  void SetListening(bool listening);
  // Closes the port and every connection, and waits for their threads.
  void Stop();
  const std::string& address() const;
  uint16_t port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
