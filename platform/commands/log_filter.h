#pragma once
// logcat's filter expressions: "TAG:P" shows TAG's entries of priority P
// (V D I W E F S) and above, "*:P" sets it for every other tag; the last
// rule given for a tag wins. Without rules every entry is shown.
#include <string>
#include <utility>
#include <vector>

namespace phone_commands {

class LogFilter {
 public:
  // One expression: "TAG", "TAG:P", "*" or "*:P" (letters in either case;
  // a missing priority means V for a tag, D for "*"). False, changing
  // nothing, when the priority is not one of V D I W E F S.
  bool Add(const std::string& expression);
  // -s: every tag without a rule of its own is silent.
  void SilenceOthers();
  bool Shows(const std::string& tag, int priority) const;

 private:
  int others_ = 2;                               // verbose
  std::vector<std::pair<std::string, int>> rules_;  // tag, lowest priority shown
};

}  // namespace phone_commands
