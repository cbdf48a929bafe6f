// `adb reverse`: the "reverse:" services, and the listeners they make on the
// phone. A program on the phone that connects to one gets a stream the phone
// opens towards the host ("tcp:PORT" of the host's side); the host answers
// OKAY once it reached its destination, or CLSE, and the connection is then
// carried as a forward's is (forward.cpp). Answers and texts as a phone's
// daemon gives them: "OKAY", or "FAIL" and a length-prefixed message; a
// listing as a length-prefixed text.
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "daemon.h"
#include "pump.h"
#include "served/tcp_port.h"
#include "services.h"

namespace sim::adb {
namespace {

// "XXXX" (the length, 4 hex digits) and the text.
std::string ProtocolString(const std::string& text) {
  char length[5];
  snprintf(length, sizeof length, "%04zx", std::min(text.size(), size_t{0xffff}));
  return length + text.substr(0, 0xffff);
}

std::string Fail(const std::string& message) { return "FAIL" + ProtocolString(message); }

// How often a connection at a cap of its reverse forwards looks whether
// there is room again.
constexpr int kCapLookMs = 100;

// A name longer than this is no socket's: refused as a bad request.
constexpr size_t kMaxName = 256;

class ReverseStream : public Stream {
 public:
  ReverseStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote, std::string command)
      : Stream(std::move(connection), local, remote), command_(std::move(command)) {}
  void Begin() override {
    Write(connection()->reverses().Request(command_));
    Finish();
  }

 private:
  const std::string command_;
};

}  // namespace

std::shared_ptr<Stream> OpenReverse(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                    const std::string& command) {
  return std::make_shared<ReverseStream>(connection, local, remote, command);
}

std::string Reverses::Request(const std::string& command) {
  if (command == "list-forward") {
    std::string listing;
    std::lock_guard<std::mutex> lock(mu_);
    // As a phone's daemon names a host on TCP: by its connection's descriptor.
    std::string host = "host-" + std::to_string(connection_.socket_fd());
    for (const Listener& listener : listeners_) listing += host + " " + listener.local + " " + listener.remote + "\n";
    return ProtocolString(listing);
  }
  if (command == "killforward-all") {
    End();
    return "OKAY";
  }
  if (command.rfind("killforward:", 0) == 0) {
    std::string local = command.substr(strlen("killforward:"));
    if (local.empty() || local.find(';') != std::string::npos) return Fail("bad killforward: " + local);
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.local == local; });
    if (it == listeners_.end()) return Fail("listener '" + local + "' not found");
    // No connection more: the kernel refuses them from now on.
    shutdown(it->fd->get(), SHUT_RDWR);
    listeners_.erase(it);
    Wake();
    return "OKAY";
  }
  if (command.rfind("forward:norebind:", 0) == 0) return Forward(command.substr(strlen("forward:norebind:")), false);
  if (command.rfind("forward:", 0) == 0) return Forward(command.substr(strlen("forward:")), true);
  return Fail("not a reverse forwarding command");
}

std::string Reverses::Forward(const std::string& pair, bool rebind) {
  size_t semicolon = pair.find(';');
  std::string local = pair.substr(0, semicolon);
  std::string remote = semicolon == std::string::npos ? "" : pair.substr(semicolon + 1);
  if (local.empty() || remote.empty() || remote[0] == '*' || remote.find(';') != std::string::npos ||
      local.size() > kMaxName || remote.size() > kMaxName)
    return Fail("bad forward: " + pair.substr(0, 2 * kMaxName + 1));
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Listener& listener : listeners_) {
      if (listener.local != local) continue;
      if (!rebind) return Fail("cannot rebind existing socket");
      listener.remote = remote;
      return "OKAY";
    }
    if (listeners_.size() >= kMaxReverseListeners)
      return Fail("cannot bind listener: at most " + std::to_string(kMaxReverseListeners) +
                  " reverse forwards a connection");
  }
  // Only sockets the phone's own programs reach and nothing outlives.
  if (local.rfind("tcp:", 0) != 0 && local.rfind("localabstract:", 0) != 0)
    return Fail("cannot bind listener: only tcp: and localabstract: sockets are offered for reverse forwards");
  std::string problem;
  auto fd = std::make_shared<UniqueFd>(connection_.daemon().PhoneSocket("listen", local, &problem));
  if (!fd->valid()) {
    // phone_socket says "ADDRESS: reason".
    if (problem.rfind(local + ": ", 0) == 0) problem = problem.substr(local.size() + 2);
    return Fail("cannot bind listener: " + problem);
  }
  std::string answer = "OKAY";
  if (local.rfind("tcp:", 0) == 0 && strtol(local.c_str() + 4, nullptr, 10) == 0) {
    // The port the phone picked names the listener, and is told.
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    if (getsockname(fd->get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return Fail("cannot bind listener: " + std::string(strerror(errno)));
    local = "tcp:" + std::to_string(ntohs(address.sin_port));
    answer += ProtocolString(std::to_string(ntohs(address.sin_port)));
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_) return Fail("cannot bind listener: the connection is ending");
  // Another request of this host's took the name meanwhile: it stays.
  for (const Listener& listener : listeners_)
    if (listener.local == local) return rebind ? "OKAY" : Fail("cannot rebind existing socket");
  if (!wake_.valid()) {
    wake_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.valid()) return Fail("cannot bind listener: " + std::string(strerror(errno)));
  }
  listeners_.push_back({local, remote, std::move(fd)});
  if (!thread_.joinable()) {
    connection_.ServiceStarted();
    thread_ = std::thread([this] {
      Run();
      connection_.ServiceEnded();
    });
  } else {
    Wake();
  }
  return answer;
}

void Reverses::End() {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Listener& listener : listeners_) shutdown(listener.fd->get(), SHUT_RDWR);
  listeners_.clear();
  Wake();
}

void Reverses::Stop() {
  End();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    Wake();
  }
  if (thread_.joinable()) thread_.join();
}

void Reverses::Wake() {
  if (wake_.valid()) Signal(wake_);
}

void Reverses::Survey(std::vector<Listener>* listening, std::vector<Carried>* late, int* timeout) {
  auto now = std::chrono::steady_clock::now();
  size_t waiting = 0;
  // Streams closed leave the list; streams the host did not answer in
  // time are given up (their connection on the phone closes).
  std::erase_if(streams_, [&](const Carried& carried) {
    std::shared_ptr<Stream> stream = carried.stream.lock();
    if (stream == nullptr || stream->IsClosed()) return true;
    if (!stream->Waiting()) return false;
    if (now >= carried.answer_by) {
      late->push_back(carried);
      return true;
    }
    ++waiting;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(carried.answer_by - now).count() + 1;
    *timeout = *timeout < 0 ? static_cast<int>(left) : std::min(*timeout, static_cast<int>(left));
    return false;
  });
  // At a cap, new connections wait in the listeners' backlog; a look
  // again now and then finds the room streams that ended left.
  if (waiting < kMaxReverseWaiting && streams_.size() < kMaxReverseStreams)
    *listening = listeners_;
  else
    *timeout = *timeout < 0 ? kCapLookMs : std::min(*timeout, kCapLookMs);
}

void Reverses::Carry(const Listener& listener, UniqueFd accepted) {
  std::string to;
  {
    // Where the listener leads now (a rebind may have changed it); a
    // listener removed meanwhile leads nowhere.
    std::lock_guard<std::mutex> lock(mu_);
    for (const Listener& current : listeners_)
      if (current.fd == listener.fd) to = current.remote;
  }
  if (to.empty()) return;
  auto connection = connection_.shared_from_this();
  std::shared_ptr<Stream> stream = connection_.OpenToHost(to, [&](uint32_t local) {
    return AdoptSocket(connection, local, to, std::move(accepted));
  });
  if (stream == nullptr) return;
  std::lock_guard<std::mutex> lock(mu_);
  streams_.push_back({stream, std::chrono::steady_clock::now() + std::chrono::seconds(kReverseAnswerSeconds), to});
}

void Reverses::Run() {
  for (;;) {
    std::vector<Listener> listening;
    std::vector<Carried> late;
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
      Survey(&listening, &late, &timeout);
    }
    for (const Carried& carried : late) {
      fprintf(stderr, "phonesim: adb: the host did not answer a reverse forward's connection to %s within %d s\n",
              carried.to.c_str(), kReverseAnswerSeconds);
      if (std::shared_ptr<Stream> stream = carried.stream.lock()) stream->Finish();
    }
    if (!late.empty()) continue;
    std::vector<pollfd> watch = {{wake_.get(), POLLIN, 0}};
    for (const Listener& listener : listening) watch.push_back({listener.fd->get(), POLLIN, 0});
    if (poll(watch.data(), watch.size(), timeout) < 0 && errno != EINTR) return;
    if (watch[0].revents) {
      uint64_t count;
      if (read(wake_.get(), &count, sizeof count) < 0) {
        // Nothing to take: woken already.
      }
    }
    for (size_t i = 0; i < listening.size(); ++i) {
      if (!watch[i + 1].revents) continue;
      UniqueFd accepted = AcceptWaiting(listening[i].fd->get());
      if (accepted.valid()) Carry(listening[i], std::move(accepted));
    }
  }
}

}  // namespace sim::adb
