/*
 * Decides which log entries logcat shows, from per-tag rules and a floor for every other tag. Add
 * puts each new rule at the front, and Shows takes the first rule with a matching tag, so the
 * latest rule wins; others_ applies when no rule matches.
 */
#include "log_filter.h"

#include <ctype.h>
#include <string.h>

namespace phone_commands {
namespace {

constexpr int kVerbose = 2, kDebug = 3, kSilent = 8;

// 2 (V) to 8 (S); 0 for "not given"; -1 for anything else.
int PriorityOf(const std::string& letter) {
  // For example "W" sits at index 3 of kLetters, giving 2 + 3 = 5.
  if (letter.empty() || letter == "*") return 0;
  constexpr char kLetters[] = "vdiwefs";
  const char* found = letter.size() == 1 ? strchr(kLetters, tolower(static_cast<unsigned char>(letter[0]))) : nullptr;
  // strchr also matches the array's terminating NUL, so a one-character string holding NUL is
  // rejected here.
  return found != nullptr && *found != '\0' ? kVerbose + static_cast<int>(found - kLetters) : -1;
}

}  // namespace

bool LogFilter::Add(const std::string& expression) {
  size_t colon = expression.find(':');
  std::string tag = expression.substr(0, colon);
  int priority = PriorityOf(colon == std::string::npos ? std::string() : expression.substr(colon + 1));
  if (priority < 0) return false;
  if (tag == "*") {
    others_ = priority != 0 ? priority : kDebug;
    return true;
  }
  rules_.insert(rules_.begin(), {tag, priority != 0 ? priority : kVerbose});
  return true;
}

void LogFilter::SilenceOthers() { others_ = kSilent; }

bool LogFilter::Shows(const std::string& tag, int priority) const {
  for (const auto& [rule_tag, lowest] : rules_)
    if (rule_tag == tag) return priority >= lowest;
  // Without any rule or -s this is 2, so every entry passes.
  return priority >= others_;
}

}  // namespace phone_commands
