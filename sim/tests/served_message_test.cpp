// The control message parser takes any byte sequence and gives back exactly
// what was encoded.
#include <gtest/gtest.h>

#include <random>

#include "served/message.h"

namespace {

using namespace std::string_literals;

// Two "arg" values, one of them empty, and an env value with two '=' signs all come back in order.
TEST(ServedMessage, DecodesWhatWasEncodedAndNothingElse) {
  sim::Message run{"run", {}};
  run.Add("arg", "sh").Add("arg", "").Add("env", "A=b=c").Add("cwd", "/tmp");
  std::optional<sim::Message> back = sim::Decode(sim::Encode(run));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->verb, "run");
  EXPECT_EQ(back->fields, run.fields);
  EXPECT_EQ(back->All("arg"), (std::vector<std::string>{"sh", ""}));
  EXPECT_EQ(back->Get("cwd"), "/tmp");
  EXPECT_EQ(back->Get("missing"), "");

  struct Case {
    std::string bytes;
    bool message;
  };
  // A message is a non-empty verb ended by NUL, then key and value pairs each ended by NUL:
  // "run\0arg\0" lacks a value, while "run\0\0\0" is accepted as an empty key with an empty value.
  const Case cases[] = {
      {"", false},          {"\0"s, false},           {"stop", false},     {"stop\0"s, true},
      {"run\0arg\0"s, false}, {"run\0arg\0x\0"s, true}, {"run\0\0\0"s, true}, {"run\0arg\0x"s, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::Decode(c.bytes).has_value(), c.message) << c.bytes.size();
}

TEST(ServedMessage, AnyBytesDecodeOrAreRefused) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(random() % 64, '\0');
    // About one byte in three is NUL, so many inputs parse.
    for (char& byte : bytes) byte = static_cast<char>(random() % 3 == 0 ? 0 : random());
    std::optional<sim::Message> message = sim::Decode(bytes);
    if (message) {
      // Accepted input must re-encode to exactly its bytes; refusal is allowed.
      EXPECT_EQ(sim::Encode(*message), bytes);
    }
  }
}

}  // namespace
