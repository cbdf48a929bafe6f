#pragma once
// The served phone's control messages. One message is one packet of a
// SOCK_SEQPACKET socket: a verb, then name/value pairs, every word ending in
// a NUL byte ("run\0arg\0ls\0cwd\0/tmp\0"); descriptors travel beside it
// (SCM_RIGHTS). The parser takes any byte sequence.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace sim {

inline constexpr size_t kMaxMessageBytes = 128 * 1024;
inline constexpr size_t kMaxMessageFds = 3;

struct Message {
  std::string verb;
  std::vector<std::pair<std::string, std::string>> fields;

  Message& Add(const std::string& name, const std::string& value);
  bool Has(const std::string& name) const;
  std::string Get(const std::string& name) const;  // the first value; "" when absent
  std::vector<std::string> All(const std::string& name) const;
};

std::string Encode(const Message& message);
// nullopt for bytes that are not a message: empty, an empty verb, a last
// word without its NUL, or a name without a value.
std::optional<Message> Decode(std::string_view bytes);

// Sends one message with `fds` beside it; false when the socket fails.
bool SendMessage(int socket, const Message& message, const std::vector<int>& fds = {});
// One packet of any bytes and any number of descriptors, unchecked (a test
// sends what SendMessage would refuse); false when the socket fails.
bool SendPacket(int socket, const std::string& bytes, const std::vector<int>& fds = {});

struct Received {
  enum Kind { kMessage, kClosed, kBad } kind = kClosed;
  Message message;
  std::vector<UniqueFd> fds;  // close-on-exec
  std::string problem;        // why a message was bad
};
// Waits for the next message. A message too long, with too many
// descriptors or that does not decode is kBad (its descriptors closed); the
// peer hanging up is kClosed.
Received ReceiveMessage(int socket);

}  // namespace sim
