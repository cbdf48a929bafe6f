#pragma once
// What a scenario scripted on top of the drivers' own behaviour: answers in
// order, failing requests, and when the rest of the phone responds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Request;

// One scripted answer: words ("1,2,3"), or a raw text for the text answers.
struct Sample {
  std::vector<int64_t> words;
  std::string text;
  bool is_text = false;
};

// A scenario's sample word: `token` as words, or as a text when it was
// quoted. Throws std::invalid_argument for what is neither.
Sample ParseSample(const std::string& token, bool quoted);

class Samples {
 public:
  void Script(const std::string& request, std::vector<Sample> answers);
  // The request's next answer; the last scripted one repeats. Without a
  // script, the request's default sample ("0" when it has none).
  Sample Next(const Request& request);

 private:
  std::map<std::string, std::vector<Sample>> scripted_;
  std::map<std::string, size_t> next_;
};

// A request (or "write") that fails with `error` and returns `result`.
struct Failure {
  int result = -1;
  int error = 0;
  int remaining = 1;  // -1: always
  int after = 0;      // requests served before the failure starts

  // Whether this request fails; counts it either way.
  bool Fires();
};

// The failure, if any, that this call of a request meets. Every rule counts
// the call; the first one that fires decides.
const Failure* FirstFiring(std::vector<Failure>& rules);

struct Scripted {
  Samples samples;
  // By request name. A scenario may give one request several rules (a
  // capture's failures at the 3rd and the 7th call); each counts every call.
  std::map<std::string, std::vector<Failure>> failures;
  std::map<std::string, int> respond_ms;    // property or "all" -> delay; -1 never
};

}  // namespace sim
