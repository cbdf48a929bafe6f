/*
 * Turns one scenario line into a Directive. Split breaks the line into words and records which
 * ones were quoted, then ParseScenarioLine picks a branch by the first word and fills only the
 * fields that verb uses. The quote flag matters later: a quoted sample becomes a text sample, and
 * a quoted "none" after boot_mode is a literal value, not the no-boot-mode marker. Every error
 * found here throws std::invalid_argument, so a caller never gets a partly filled directive.
 */
#include "scenario.h"

#include <ctype.h>

#include <stdexcept>
#include <utility>

#include "driver_state.h"
#include "nodes.h"

namespace sim {
namespace {

// A split word. `quoted` is true when the word came from double quotes, which lets callers tell
// "none" from none and text samples from numeric ones.
struct Word {
  std::string text;
  bool quoted;
};

// Splits a line into words; "double quoted" words keep blanks and
// understand \n, \t, \" and \\. '#' outside quotes starts a comment.
std::vector<Word> Split(const std::string& line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    if (isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // '#' only starts a comment at the start of a word: in a#b the inner loop stops only at
    // blanks, so the '#' stays part of the word.
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash that ends the line is kept as itself, and the quote is then unterminated.
        // Any other escaped character stands for itself, so \q gives q.
        if (c == '\\' && i < line.size()) {
          char escaped = line[i++];
          word += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
          word += c;
        }
      }
      if (!closed) throw std::invalid_argument("unterminated quote");
      // An empty pair of quotes still gives a word, with empty text. An unquoted word is never
      // empty.
      words.push_back({word, true});
    } else {
      while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
      words.push_back({word, false});
    }
  }
  return words;
}

void NeedWords(const std::vector<Word>& words, size_t count) {
  if (words.size() < count) throw std::invalid_argument("too few words");
}

void NeedKnownRequest(const std::string& name) {
  if (!KnownRequestName(name)) throw std::invalid_argument("unknown request " + name);
}

// Reads keyword/value pairs from the third word on; words 0 and 1 are the verb and the request.
// For example, fail open errno 5 times 2 after 3 gives error 5, remaining 2 and after 3, and
// result stays -1. A later keyword overrides an earlier one, so times 2 always ends with remaining
// -1.
Failure ParseFailure(const std::vector<Word>& words) {
  Failure failure;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i].text;
    if (word == "always") {
      failure.remaining = -1;
      continue;
    }
    if (i + 1 >= words.size()) throw std::invalid_argument("missing value after " + word);
    // The parsed number is narrowed to int by this cast.
    int value = static_cast<int>(ParseNumber(words[++i].text));
    if (word == "errno") failure.error = value;
    else if (word == "result") failure.result = value;
    else if (word == "times") failure.remaining = value;
    else if (word == "after") failure.after = value;
    else throw std::invalid_argument("unknown word " + word);
  }
  return failure;
}

}  // namespace

std::optional<Directive> ParseScenarioLine(const std::string& line) {
  std::vector<Word> words = Split(line);
  if (words.empty()) return std::nullopt;
  const std::string& verb = words[0].text;
  Directive directive;
  if (verb == "boot_mode") {
    // boot_mode takes exactly one word. To give contents that contain blanks, quote them.
    if (words.size() != 2) throw std::invalid_argument("boot_mode needs one word");
    directive.kind = Directive::kBootMode;
    // Only an unquoted none means no boot mode. A quoted "none" becomes the literal contents
    // "none".
    directive.no_boot_mode = words[1].text == "none" && !words[1].quoted;
    directive.value = words[1].text;
  } else if (verb == "absent") {
    if (words.size() != 2) throw std::invalid_argument("absent needs a node");
    directive.kind = Directive::kAbsent;
    directive.name = words[1].text;
  } else if (verb == "set") {
    NeedWords(words, 3);
    directive.kind = Directive::kSet;
    directive.name = words[1].text;
    directive.value = words[2].text;
    // Later words are joined back with single spaces, so set k a   b stores "a b". Blanks survive
    // only inside a quoted word.
    for (size_t i = 3; i < words.size(); ++i) directive.value += " " + words[i].text;
  } else if (verb == "samples") {
    NeedWords(words, 3);
    NeedKnownRequest(words[1].text);
    directive.kind = Directive::kSamples;
    directive.name = words[1].text;
    // Each remaining word is a separate answer, in order. A quoted word becomes a text sample; any
    // other word becomes comma-separated numbers.
    for (size_t i = 2; i < words.size(); ++i) directive.samples.push_back(ParseSample(words[i].text, words[i].quoted));
  } else if (verb == "fail") {
    NeedWords(words, 4);
    NeedKnownRequest(words[1].text);
    directive.kind = Directive::kFail;
    directive.name = words[1].text;
    directive.failure = ParseFailure(words);
  } else if (verb == "respond") {
    NeedWords(words, 3);
    directive.kind = Directive::kRespond;
    directive.name = words[1].text;
    // never is stored as -1, and after N as N milliseconds. Words after the number are ignored.
    // The name is not checked as a request because it may be a property or "all".
    if (words[2].text == "never") directive.respond_ms = -1;
    else if (words[2].text == "after" && words.size() >= 4) directive.respond_ms = static_cast<int>(ParseNumber(words[3].text));
    else throw std::invalid_argument("respond needs 'after <ms>' or 'never'");
  } else {
    throw std::invalid_argument("unknown verb " + verb);
  }
  return directive;
}

}  // namespace sim
