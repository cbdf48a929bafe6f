// The bootloader's endpoint: a listener that answers only while the phone
// is in its bootloader, and a thread per connection that speaks the wire
// and asks the bootloader for each answer.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bootloader.h"
#include "served/tcp_port.h"
#include "base/unique_fd.h"
#include "sim/fastboot_daemon.h"
#include "sim/served_phone.h"
#include "wire.h"

namespace sim {
namespace {

using namespace fastboot;

// What a client may cost: this many connections at once (a phone's
// bootloader serves one host; the rest are closed as they come), a
// handshake within its time, and no more than the idle time between
// packets, a download's included.
constexpr size_t kMaxConnections = 4;
constexpr int kHandshakeMs = 10 * 1000;
constexpr int kIdleMs = 30 * 1000;
// How long a stop waits for the connections' threads.
constexpr int kStopSeconds = 3;
// A download moves through a buffer of this size, never whole in memory.
constexpr size_t kChunk = 1 << 20;

// Exactly `size` bytes within `timeout_ms` of each other; false when the
// client went, or waited too long.
bool Receive(int fd, char* into, size_t size, int timeout_ms) {
  while (size > 0) {
    pollfd readable = {fd, POLLIN, 0};
    int ready = poll(&readable, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) return false;
    ssize_t n = recv(fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Send(int fd, const std::string& payload) {
  std::string packet = EncodePacket(payload);
  const char* at = packet.data();
  size_t left = packet.size();
  while (left > 0) {
    ssize_t n = send(fd, at, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A packet's length, or nothing when the client went or said nothing in time.
bool ReceiveLength(int fd, uint64_t* length, int timeout_ms) {
  uint8_t bytes[kLengthSize];
  if (!Receive(fd, reinterpret_cast<char*>(bytes), sizeof bytes, timeout_ms)) return false;
  *length = DecodeLength(bytes);
  return true;
}

// The download's packets until every announced byte arrived; false (the
// connection ends, nothing is kept) when one says more than is left, the
// client goes, or the bytes cannot be stored.
bool ReceiveDownload(int fd, Download& download, std::vector<char>& buffer) {
  uint64_t left = download.size();
  while (left > 0) {
    uint64_t length = 0;
    if (!ReceiveLength(fd, &length, kIdleMs) || length > left) return false;
    left -= length;
    while (length > 0) {
      size_t part = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
      if (!Receive(fd, buffer.data(), part, kIdleMs) || !download.Append(buffer.data(), part)) return false;
      length -= part;
    }
  }
  return download.complete();
}

UniqueFd BoundSocket(const FastbootOptions& options, uint16_t port, uint16_t* bound) {
  UniqueFd fd = BindTcp(options.address, port, 0, bound);
  if (!fd.valid())
    throw std::runtime_error("cannot take " + options.address + ":" + std::to_string(port) +
                             " for fastboot: " + strerror(errno));
  return fd;
}

}  // namespace

struct FastbootDaemon::Impl {
  std::string state_dir;
  PhoneProfile profile;
  std::string serial;
  FastbootOptions options;
  uint16_t port = 0;
  UniqueFd wake;
  std::thread acceptor;

  std::mutex mu;  // below
  std::condition_variable changed;
  UniqueFd listener;  // closed only by the acceptor
  bool listening = false;
  bool stopping = false;
  std::set<int> connections;  // closed only by their own threads
  int running = 0;            // connection threads
  bool abandoned = false;

  void Wake() {
    uint64_t one = 1;
    if (write(wake.get(), &one, sizeof one) < 0) {
      // Only a full counter fails: a wake is pending already.
    }
  }
  void Accept();
  void Admit(UniqueFd socket);
  void Serve(UniqueFd connection);
  // The phone reboots, booted or into its bootloader again.
  void Reboot(const std::string& target);
};

FastbootOptions ParseFastbootAddress(const std::string& text) {
  return ParseTcpAddress<FastbootOptions>(text, "--fastboot");
}

FastbootDaemon::FastbootDaemon(const std::string& state_dir, const PhoneProfile& profile, const std::string& serial,
                               const FastbootOptions& options)
    : impl_(new Impl) {
  Impl& d = *impl_;
  d.state_dir = state_dir;
  d.profile = profile;
  d.serial = serial;
  d.options = options;
  // The port is checked and, when 0, picked now; it is the same each time
  // the phone enters its bootloader.
  BoundSocket(options, options.port, &d.port);
  d.wake.Reset(eventfd(0, EFD_CLOEXEC));
  signal(SIGPIPE, SIG_IGN);
  d.acceptor = std::thread([&d] { d.Accept(); });
}

FastbootDaemon::~FastbootDaemon() {
  Stop();
  if (impl_ != nullptr && impl_->abandoned) static_cast<void>(impl_.release());
}

void FastbootDaemon::SetListening(bool listening) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> held(d.mu);
  if (d.stopping) return;
  // Whoever was connected is hung up on: the phone rebooted.
  for (int connection : d.connections) shutdown(connection, SHUT_RDWR);
  if (!listening) {
    if (d.listening) shutdown(d.listener.get(), SHUT_RDWR);  // refuses from now on
    d.listening = false;
  } else if (!d.listening) {
    d.changed.wait(held, [&d] { return !d.listener.valid() || d.stopping; });
    if (d.stopping) return;
    uint16_t port = 0;
    try {
      UniqueFd fd = BoundSocket(d.options, d.port, &port);
      if (listen(fd.get(), 8) != 0) throw std::runtime_error(std::string("cannot listen: ") + strerror(errno));
      d.listener = std::move(fd);
      d.listening = true;
    } catch (const std::exception& error) {
      fprintf(stderr, "phonesim: fastboot: %s\n", error.what());
    }
  }
  held.unlock();
  d.Wake();
}

void FastbootDaemon::Impl::Accept() {
  for (;;) {
    int fd = -1;
    {
      std::lock_guard<std::mutex> lock(mu);
      if ((!listening || stopping) && listener.valid()) {
        listener.Reset();
        changed.notify_all();
      }
      if (stopping) return;
      fd = listener.get();
    }
    pollfd watch[2] = {{wake.get(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(watch, fd >= 0 ? 2 : 1, -1) < 0) continue;
    if (watch[0].revents & POLLIN) {
      uint64_t count;
      if (read(wake.get(), &count, sizeof count) < 0) {
        // Nothing to take: another wake took it.
      }
      continue;
    }
    if (fd < 0 || !(watch[1].revents & POLLIN)) continue;
    UniqueFd socket = AcceptTcp(fd);
    if (socket.valid()) Admit(std::move(socket));
  }
}

void FastbootDaemon::Impl::Admit(UniqueFd socket) {
  std::lock_guard<std::mutex> lock(mu);
  if (stopping || !listening || connections.size() >= kMaxConnections) return;
  connections.insert(socket.get());
  ++running;
  std::thread([this, connection = std::move(socket)]() mutable { Serve(std::move(connection)); }).detach();
}

void FastbootDaemon::Impl::Serve(UniqueFd connection) {
  const int socket = connection.get();
  Reply::Then then = Reply::Then::kNothing;
  {
    Bootloader bootloader(state_dir, profile, serial);
    Download download(state_dir);
    std::vector<char> buffer;
    char hello[kHandshakeSize];
    // The handshake, the only message without a length: version 1 is the
    // one both speak, whatever higher one the host offers.
    bool talking = Receive(socket, hello, sizeof hello, kHandshakeMs) &&
                   HandshakeVersion(std::string_view(hello, sizeof hello)) >= 1 &&
                   send(socket, kHandshake, kHandshakeSize, MSG_NOSIGNAL) == static_cast<ssize_t>(kHandshakeSize);
    while (talking && then == Reply::Then::kNothing) {
      uint64_t length = 0;
      if (!ReceiveLength(socket, &length, kIdleMs) || length > kMaxCommand) break;
      std::string packet(static_cast<size_t>(length), '\0');
      if (!Receive(socket, packet.data(), packet.size(), kIdleMs)) break;
      std::optional<Command> command = ParseCommand(packet);
      if (!command) {
        talking = Send(socket, Answer("FAIL", "malformed command"));
        continue;
      }
      Reply reply = bootloader.Handle(*command, download);
      for (const std::string& line : reply.info) talking = talking && Send(socket, Answer("INFO", line));
      if (reply.kind == "DATA" && !download.Begin(reply.data_size)) reply = Reply{{}, "FAIL", "cannot store the download"};
      talking = talking && Send(socket, Answer(reply.kind, reply.message));
      if (!talking || reply.kind != "DATA") {
        then = reply.kind == "OKAY" ? reply.then : Reply::Then::kNothing;
        continue;
      }
      if (buffer.empty()) buffer.resize(kChunk);
      talking = ReceiveDownload(socket, download, buffer) && Send(socket, Answer("OKAY", ""));
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    connections.erase(socket);
    connection.Reset();
  }
  if (then != Reply::Then::kNothing) Reboot(then == Reply::Then::kBootloader ? "bootloader" : "");
  std::lock_guard<std::mutex> lock(mu);
  --running;
  changed.notify_all();
}

void FastbootDaemon::Impl::Reboot(const std::string& target) {
  try {
    std::optional<ServedPhone> phone = ServedPhone::Connect(state_dir);
    if (phone) phone->Reboot(target);
  } catch (const std::exception& error) {
    fprintf(stderr, "phonesim: fastboot: reboot failed: %s\n", error.what());
  }
}

void FastbootDaemon::Stop() {
  if (impl_ == nullptr || !impl_->wake.valid()) return;
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    d.stopping = true;
    if (d.listening) shutdown(d.listener.get(), SHUT_RDWR);
    d.listening = false;
    for (int connection : d.connections) shutdown(connection, SHUT_RDWR);
    d.changed.notify_all();
  }
  d.Wake();
  if (d.acceptor.joinable()) d.acceptor.join();
  std::unique_lock<std::mutex> held(d.mu);
  if (!d.changed.wait_for(held, std::chrono::seconds(kStopSeconds), [&d] { return d.running == 0; })) {
    fprintf(stderr, "phonesim: fastboot: %d connections did not end within %d s: stopping without them\n", d.running,
            kStopSeconds);
    d.abandoned = true;
  }
  held.unlock();
  d.wake.Reset();
}

const std::string& FastbootDaemon::address() const { return impl_->options.address; }
uint16_t FastbootDaemon::port() const { return impl_->port; }

}  // namespace sim
