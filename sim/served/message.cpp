#include "message.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

namespace sim {

Message& Message::Add(const std::string& name, const std::string& value) {
  fields.emplace_back(name, value);
  return *this;
}

bool Message::Has(const std::string& name) const {
  for (const auto& field : fields)
    if (field.first == name) return true;
  return false;
}

std::string Message::Get(const std::string& name) const {
  for (const auto& field : fields)
    if (field.first == name) return field.second;
  return {};
}

std::vector<std::string> Message::All(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& field : fields)
    if (field.first == name) values.push_back(field.second);
  return values;
}

std::string Encode(const Message& message) {
  std::string bytes = message.verb;
  bytes += '\0';
  for (const auto& [name, value] : message.fields) {
    bytes += name;
    bytes += '\0';
    bytes += value;
    bytes += '\0';
  }
  return bytes;
}

std::optional<Message> Decode(std::string_view bytes) {
  if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
  std::vector<std::string_view> words;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\0', at);
    words.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (words[0].empty() || words.size() % 2 == 0) return std::nullopt;
  Message message;
  message.verb = words[0];
  for (size_t i = 1; i < words.size(); i += 2) message.Add(std::string(words[i]), std::string(words[i + 1]));
  return message;
}

bool SendPacket(int socket, const std::string& bytes, const std::vector<int>& fds) {
  iovec data = {const_cast<char*>(bytes.data()), bytes.size()};
  msghdr header = {};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  std::vector<cmsghdr> control((CMSG_SPACE(sizeof(int) * fds.size()) + sizeof(cmsghdr) - 1) / sizeof(cmsghdr));
  if (!fds.empty()) {
    header.msg_control = control.data();
    header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    memcpy(CMSG_DATA(rights), fds.data(), sizeof(int) * fds.size());
  }
  ssize_t sent;
  do {
    sent = sendmsg(socket, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

bool SendMessage(int socket, const Message& message, const std::vector<int>& fds) {
  std::string bytes = Encode(message);
  if (bytes.size() > kMaxMessageBytes || fds.size() > kMaxMessageFds) return false;
  return SendPacket(socket, bytes, fds);
}

Received ReceiveMessage(int socket) {
  Received received;
  // The packet's real length first, so that a long one is refused whole.
  // A peer that hung up with our packet unread reports ECONNRESET once,
  // before the packets it sent: those are still read.
  ssize_t length;
  bool reset_seen = false;
  do {
    length = recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (length < 0 && errno == ECONNRESET && !reset_seen) {
      reset_seen = true;
      errno = EINTR;
    }
  } while (length < 0 && errno == EINTR);
  if (length < 0) return received;
  std::string bytes(static_cast<size_t>(length) > kMaxMessageBytes ? 1 : static_cast<size_t>(length), '\0');
  iovec data = {bytes.data(), bytes.size()};
  msghdr header = {};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxMessageFds)];
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return received;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      received.fds.emplace_back(fd);
    }
  }
  received.kind = Received::kBad;
  if (got == 0 && length == 0 && received.fds.empty()) {
    received.kind = Received::kClosed;  // a packet of no bytes is never sent: the peer hung up
  } else if (static_cast<size_t>(length) > kMaxMessageBytes || (header.msg_flags & MSG_TRUNC)) {
    received.problem = "message longer than " + std::to_string(kMaxMessageBytes) + " bytes";
  } else if ((header.msg_flags & MSG_CTRUNC) || received.fds.size() > kMaxMessageFds) {
    received.problem = "more than " + std::to_string(kMaxMessageFds) + " descriptors";
  } else if (auto message = Decode(std::string_view(bytes.data(), static_cast<size_t>(got)))) {
    received.kind = Received::kMessage;
    received.message = std::move(*message);
    return received;
  } else {
    received.problem = "not a control message";
  }
  received.fds.clear();
  return received;
}

}  // namespace sim
