#pragma once
// Requests the phone's drivers did not know, kept for the end of the phone:
// an unknown number, a number sent to a node that does not know it, or a
// write() to a node that takes none. The phone answers them (ENOTTY; a
// write's length) and names them when it is destroyed.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class UnknownRequestLog {
 public:
  void Note(const std::string& node, uint32_t number);
  void NoteWrite(const std::string& node);
  // One text each, in order of first arrival: what arrived where, how
  // often, and the requests that node knows.
  std::vector<std::string> Texts() const;
  // The same, and forgets them: a served phone names them after each
  // command instead of once at its end.
  std::vector<std::string> Take();

 private:
  struct Seen {
    std::string node;
    uint32_t number;
    bool write;
    int times;
  };
  void Count(const std::string& node, uint32_t number, bool write);

  std::vector<Seen> seen_;
};

// "0x80048404": a request number as the phone names an unknown one.
std::string RequestNumberText(uint32_t number);

}  // namespace sim
