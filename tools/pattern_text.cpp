/*
 * Turns typed pattern text into ints. ParsePatternText cuts the text into words at separators,
 * hands each word to ParseInt, and stops at the first bad word, which it keeps in error.
 */
#include "pattern_text.h"

#include <errno.h>
#include <stdlib.h>

#include <climits>

bool ParseInt(const std::string& word, int* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = strtol(word.c_str(), &end, 10);
  // Checks the int range because long may be wider.
  if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) return false;
  // strtol skips leading blanks, so this test rejects words such as " 5".
  if (word[0] != '-' && word[0] != '+' && (word[0] < '0' || word[0] > '9')) return false;
  *value = static_cast<int>(parsed);
  return true;
}

PatternParse ParsePatternText(const std::string& text) {
  PatternParse result;
  std::string word;
  bool in_comment = false;
  auto flush = [&]() {
    if (word.empty()) return true;
    int value = 0;
    if (!ParseInt(word, &value)) {
      result.error = word;
      return false;
    }
    result.entries.push_back(value);
    word.clear();
    return true;
  };
  for (char c : text) {
    if (in_comment) {
      in_comment = c != '\n';
      continue;
    }
    // Empty words are ignored, so "1,,2" gives [1,2]. A "#" ends the word before it, so "5#x"
    // gives [5].
    if (c == '#' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!flush()) return result;
      in_comment = c == '#';
      continue;
    }
    word += c;
  }
  if (!flush()) return result;
  result.ok = true;
  return result;
}
