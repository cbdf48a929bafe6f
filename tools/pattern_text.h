#pragma once
// Patterns as people type them: signed decimal integers separated by blanks,
// line ends or commas; "#" starts a comment that runs to the end of the line.
#include <string>
#include <vector>

struct PatternParse {
  bool ok = false;
  std::vector<int> entries;
  std::string error;  // the offending word when !ok
};

PatternParse ParsePatternText(const std::string& text);
// One word, the whole of it a signed decimal integer that fits an int.
bool ParseInt(const std::string& word, int* value);
