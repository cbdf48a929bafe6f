#pragma once
// The TCP ports a served phone's daemons (adb, fastboot) listen on: the
// "[ADDR:]PORT" option that picks one, its socket, and taking its
// connections.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <stdexcept>
#include <string>

#include "base/unique_fd.h"

namespace sim {

// "[ADDR:]PORT" (ADDR an IPv4 address) into `Options` (address and port);
// throws std::invalid_argument naming `option`.
template <typename Options>
Options ParseTcpAddress(const std::string& text, const std::string& option) {
  Options options;
  size_t colon = text.rfind(':');
  std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (colon != std::string::npos) options.address = text.substr(0, colon);
  in_addr parsed;
  if (inet_pton(AF_INET, options.address.c_str(), &parsed) != 1)
    throw std::invalid_argument(option + " takes [ADDR:]PORT with an IPv4 address, not \"" + text + "\"");
  char* end = nullptr;
  long number = strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || number < 0 || number > 65535)
    throw std::invalid_argument(option + " takes [ADDR:]PORT with a port from 0 to 65535, not \"" + text + "\"");
  options.port = static_cast<uint16_t>(number);
  return options;
}

// A TCP socket bound to `address`:`port` (0: a free port), listening when
// `backlog` > 0; `*bound` is the port it took. Invalid, with errno set, when
// it cannot be had; throws std::runtime_error for an address that is no
// IPv4 one.
inline UniqueFd BindTcp(const std::string& address, uint16_t port, int backlog, uint16_t* bound) {
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + address);
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t size = sizeof where;
  if (!fd.valid() || bind(fd.get(), reinterpret_cast<sockaddr*>(&where), size) != 0 ||
      (backlog > 0 && listen(fd.get(), backlog) != 0) ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&where), &size) != 0)
    return UniqueFd();
  *bound = ntohs(where.sin_port);
  return fd;
}

// The next connection waiting on `listener` (any kind of socket); invalid
// when there is none. Out of descriptors, it pauses a little, so that the
// waiting peer is taken once one is free, without spinning meanwhile.
inline UniqueFd AcceptWaiting(int listener) {
  UniqueFd socket(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!socket.valid() && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM))
    poll(nullptr, 0, 100);
  return socket;
}

// AcceptWaiting on a TCP listener, the connection's small messages sent at
// once.
inline UniqueFd AcceptTcp(int listener) {
  UniqueFd socket = AcceptWaiting(listener);
  if (!socket.valid()) return socket;
  int one = 1;
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return socket;
}

}  // namespace sim
