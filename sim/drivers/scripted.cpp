/*
 * Keeps the behaviour a scenario scripts for requests. ParseSample turns a word into numbers or
 * text. Samples hands out each request's scripted answers in order, repeating the last one.
 * Failure and FirstFiring decide whether a call fails. Both the sample cursors and the failure
 * counters change on every call, so the order of calls decides the answer or failure a request
 * meets.
 */
#include "scripted.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "driver.h"
#include "driver_state.h"

namespace sim {

Sample ParseSample(const std::string& token, bool quoted) {
  Sample sample;
  if (quoted) {
    sample.is_text = true;
    sample.text = token;
    return sample;
  }
  std::stringstream parts(token);
  std::string part;
  while (std::getline(parts, part, ',')) sample.words.push_back(ParseNumber(part));
  if (sample.words.empty()) throw std::invalid_argument("empty sample");
  return sample;
}

void Samples::Script(const std::string& request, std::vector<Sample> answers) {
  scripted_[request] = std::move(answers);
  next_[request] = 0;
}

Sample Samples::Next(const Request& request) {
  auto it = scripted_.find(request.name);
  if (it == scripted_.end() || it->second.empty())
    return ParseSample(request.default_sample != nullptr ? request.default_sample : "0", false);
  size_t& next = next_[request.name];
  // With three answers, successive calls get answers 0, 1, 2, 2, 2: the cursor stops at the last
  // index.
  Sample sample = it->second[std::min(next, it->second.size() - 1)];
  if (next + 1 < it->second.size()) ++next;
  return sample;
}

bool Failure::Fires() {
  if (remaining == 0) return false;
  if (after > 0) {
    --after;
    return false;
  }
  if (remaining > 0) --remaining;
  return true;
}

const Failure* FirstFiring(std::vector<Failure>& rules) {
  const Failure* firing = nullptr;
  for (Failure& rule : rules)
    if (rule.Fires() && firing == nullptr) firing = &rule;
  return firing;
}

}  // namespace sim
