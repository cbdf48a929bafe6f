// The served phone's control message parser, with any bytes as a packet.
// Invariants: a packet is taken exactly when it is words ending in NUL
// bytes, an odd number of them, the first not empty (a verb, then name/value
// pairs); a taken packet holds no NUL inside its words and encodes back to
// the same bytes; a refused one is refused without an exception.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "served/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<sim::Message> message = sim::Decode(bytes);
  size_t words = 0;
  for (char c : bytes) words += c == '\0';
  const bool well_formed = !bytes.empty() && bytes.back() == '\0' && bytes.front() != '\0' && words % 2 == 1;
  FUZZ_CHECK(message.has_value() == well_formed, "%zu bytes, %zu words: %s", size, words,
             message ? "taken" : "refused");
  if (!message) return 0;
  FUZZ_CHECK(1 + 2 * message->fields.size() == words, "%zu fields from %zu words", message->fields.size(), words);
  FUZZ_CHECK(message->verb.find('\0') == std::string::npos, "a NUL in the verb");
  for (const auto& [name, value] : message->fields)
    FUZZ_CHECK(name.find('\0') == std::string::npos && value.find('\0') == std::string::npos, "a NUL in a field");
  FUZZ_CHECK(sim::Encode(*message) == bytes, "does not encode back");
  return 0;
}
