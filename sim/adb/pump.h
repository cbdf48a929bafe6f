#pragma once
// A stream that carries bytes between the host and something on the phone
// (a command's standard streams: shell.cpp; a socket: forward.cpp), each way
// on a thread of its own.
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "base/unique_fd.h"
#include "transport.h"

namespace sim::adb {

// How much one read of the phone's side takes.
inline constexpr size_t kPumpChunk = 64 * 1024;

// Adds one to the counter of `event` (an eventfd), waking whoever polls it.
inline void Signal(const UniqueFd& event) {
  uint64_t one = 1;
  if (write(event.get(), &one, sizeof one) < 0) {
    // Only a full counter fails, and then the poller is woken already.
  }
}

class PumpedStream : public Stream {
 public:
  using Stream::Stream;

 protected:
  // The phone's side to the host, until either ends.
  virtual void PumpOut() = 0;
  // The host's bytes to the phone's side, until the stream closes.
  virtual void PumpIn() = 0;

  // Runs both pumps, each a service of the connection while it runs.
  void StartPumps() {
    auto self = std::static_pointer_cast<PumpedStream>(shared_from_this());
    Connection& c = *connection();
    c.ServiceStarted();
    c.ServiceStarted();
    std::thread([self] {
      self->PumpOut();
      self->connection()->ServiceEnded();
    }).detach();
    std::thread([self] {
      self->PumpIn();
      self->connection()->ServiceEnded();
    }).detach();
  }

  // Signalled when the stream closes (OnClosed), so that a pump polling it
  // stops waiting.
  UniqueFd wake_{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

}  // namespace sim::adb
