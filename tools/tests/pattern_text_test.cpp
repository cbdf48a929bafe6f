// Patterns as the transmit tool reads them from its command line or a file.
#include "pattern_text.h"

#include <gtest/gtest.h>

namespace {

// Blanks, tabs, commas and CR/LF all separate, # comments run to the line's end, a sign may lead,
// and the whole int range is read; INT_MIN is written -2147483647 - 1 because 2147483648 alone
// does not fit an int.
TEST(ConsumerirPatternText, ReadsIntegersBetweenSeparatorsAndComments) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"", {}},
      {"  \n# only a comment\n", {}},
      {"100 50", {100, 50}},
      {"9000,4500, 560\t560\r\n560 # header\n1690,-5,+7", {9000, 4500, 560, 560, 560, 1690, -5, 7}},
      {"2147483647 -2147483648", {2147483647, -2147483647 - 1}},
  };
  for (const auto& [text, entries] : cases) {
    PatternParse parsed = ParsePatternText(text);
    EXPECT_TRUE(parsed.ok) << text;
    EXPECT_EQ(parsed.entries, entries) << text;
  }
}

// The error is the first word that is not a decimal int: one past INT_MAX, hex, a semicolon
// joining two numbers into one word, or a lone minus.
TEST(ConsumerirPatternText, NamesTheFirstBadWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"100 5x0 50", "5x0"},   {"100 2147483648", "2147483648"},
      {"0x10", "0x10"},        {"100;50", "100;50"},
      {"- 5", "-"},            {"1 2 three", "three"},
  };
  for (auto [text, word] : cases) {
    PatternParse parsed = ParsePatternText(text);
    EXPECT_FALSE(parsed.ok) << text;
    EXPECT_EQ(parsed.error, word) << text;
  }
}

}  // namespace
