// Sockets on the phone: "tcp:PORT", "localabstract:NAME", "localreserved:NAME"
// and "localfilesystem:PATH", as `adb forward` opens them. The socket is
// made on the phone itself (libexec/phone_socket, in the phone's sandbox, so
// in its own network and files) and handed back; the stream then carries
// bytes both ways until either side closes. A reverse forward's connection
// (reverse.cpp) is carried the same way, on a stream the phone opened.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "daemon.h"
#include "pump.h"
#include "services.h"
#include "sim/phone.h"

namespace sim::adb {
namespace {

// How long what the host wrote before it closed a stream may take to reach
// the phone's socket.
constexpr int kDeliverMs = 5000;

class SocketStream : public PumpedStream {
 public:
  SocketStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote, std::string address,
               UniqueFd socket = UniqueFd())
      : PumpedStream(std::move(connection), local, remote),
        address_(std::move(address)),
        socket_(std::move(socket)),
        delivered_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void Begin() override {
    begun_ = true;
    std::string problem = "no event descriptor";
    if (!socket_.valid()) socket_ = connection()->daemon().PhoneSocket("connect", address_, &problem);
    if (!socket_.valid() || !wake_.valid() || !delivered_.valid()) {
      // As a phone's daemon: the stream ends, and with it the host's connection.
      fprintf(stderr, "phonesim: adb: cannot open %s on the phone: %s\n", address_.c_str(), problem.c_str());
      Finish();
      return;
    }
    StartPumps();
  }

 private:
  void OnClosed() override {
    // A connection the host never took ends at once on the phone.
    if (!begun_) shutdown(socket_.get(), SHUT_RDWR);
    Signal(wake_);
  }

  // The phone's socket to the host, until it ends or the stream closes.
  void PumpOut() override {
    std::string chunk(kPumpChunk, '\0');
    for (;;) {
      pollfd watch[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (poll(watch, 2, -1) < 0 && errno != EINTR) break;
      if (watch[1].revents) break;
      if (!watch[0].revents) continue;
      ssize_t n = read(socket_.get(), chunk.data(), std::min(chunk.size(), size_t{connection()->max_payload()}));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !Write(chunk.substr(0, static_cast<size_t>(n)))) break;
    }
    if (IsClosed()) {
      // The host closed the stream: what it wrote before still reaches the
      // phone's socket (PumpIn), but a program that never reads holds no
      // thread for long.
      pollfd delivered = {delivered_.get(), POLLIN, 0};
      while (poll(&delivered, 1, kDeliverMs) < 0 && errno == EINTR) {
      }
    } else {
      Finish();
    }
    shutdown(socket_.get(), SHUT_RDWR);
  }

  // The host's bytes to the phone's socket; its end of input once the host
  // closed the stream.
  void PumpIn() override {
    std::string payload;
    while (Read(&payload)) {
      size_t done = 0;
      while (done < payload.size()) {
        ssize_t n = send(socket_.get(), payload.data() + done, payload.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          Finish();
          Signal(delivered_);
          return;
        }
        done += static_cast<size_t>(n);
      }
    }
    shutdown(socket_.get(), SHUT_WR);
    Signal(delivered_);
  }

  const std::string address_;
  UniqueFd socket_;
  UniqueFd delivered_;  // PumpIn is done
  std::atomic<bool> begun_{false};
};

}  // namespace

bool IsSocketService(const std::string& service) {
  for (const char* prefix : {"tcp:", "localabstract:", "localreserved:", "localfilesystem:"})
    if (service.rfind(prefix, 0) == 0) return true;
  return false;
}

std::shared_ptr<Stream> OpenSocket(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                   const std::string& address) {
  return std::make_shared<SocketStream>(connection, local, remote, address);
}

std::shared_ptr<Stream> AdoptSocket(const std::shared_ptr<Connection>& connection, uint32_t local,
                                    const std::string& destination, UniqueFd socket) {
  return std::make_shared<SocketStream>(connection, local, 0, destination, std::move(socket));
}

UniqueFd Daemon::PhoneSocket(const std::string& verb, const std::string& address, std::string* problem) const {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *problem = strerror(errno);
    return UniqueFd();
  }
  UniqueFd ours(pair[0]), theirs(pair[1]);
  UniqueFd nothing(open("/dev/null", O_RDWR | O_CLOEXEC));
  ServedCommand command;
  command.argv = {BuildDir() + "/libexec/phone_socket", verb, address};
  command.cwd = "/";
  command.in = nothing.get();
  command.out = theirs.get();
  command.err = nothing.get();
  int status;
  try {
    status = phone().Run(command);
  } catch (const std::exception& error) {
    *problem = error.what();
    return UniqueFd();
  }
  theirs.Reset();
  char said[256];
  iovec part = {said, sizeof said - 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = recvmsg(ours.get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  cmsghdr* rights = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
  if (status == 0 && rights != nullptr && rights->cmsg_type == SCM_RIGHTS &&
      rights->cmsg_len == CMSG_LEN(sizeof(int))) {
    int fd;
    memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    return UniqueFd(fd);
  }
  *problem = got > 0 ? std::string(said, static_cast<size_t>(got)) : "status " + std::to_string(status);
  return UniqueFd();
}

}  // namespace sim::adb
