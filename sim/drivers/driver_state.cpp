/*
 * Keeps the drivers' text values in one map that shadows per-driver defaults, which are gathered
 * once at construction, so a read falls back to a default only for a key never set. Numbers are
 * parsed on each read and written back as decimal text. Load merges "key=value" lines into the set
 * values, and Save writes only those back, never the defaults.
 */
#include "driver_state.h"

#include <errno.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "nodes.h"
#include "phone_state.h"

namespace sim {

// strtoll with base 0 takes decimal, 0x hex and leading-0 octal; when it overflows or leaves
// trailing text, strtoull is tried and its result is reinterpreted as signed, so
// "0xffffffffffffffff" yields -1. Empty text leaves *end at '\0', hence the explicit empty test.
int64_t ParseNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  long long value = strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0) {
    unsigned long long word = strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') throw std::invalid_argument("not a number: " + text);
    value = static_cast<long long>(word);
  }
  return value;
}

// A later node in AllNodes order overwrites an earlier node's default for the same key.
DriverState::DriverState() {
  for (const NodeDriver* node : AllNodes())
    for (const StateDefault& entry : node->defaults) defaults_[entry.key] = entry.value;
}

// A set value wins even when it is empty, so Set(key, "") hides the default.
std::string DriverState::Get(const std::string& key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  auto fallback = defaults_.find(key);
  return fallback != defaults_.end() ? fallback->second : std::string();
}

int64_t DriverState::GetInt(const std::string& key) const {
  std::string value = Get(key);
  // Returned before parsing, since ParseNumber throws on empty text.
  if (value.empty()) return 0;
  try {
    return ParseNumber(value);
  } catch (const std::invalid_argument&) {
    return 0;
  }
}

std::vector<int32_t> DriverState::GetWords(const std::string& key, size_t count) const {
  std::vector<int32_t> words(count, 0);
  std::stringstream parts(Get(key));
  std::string part;
  // A missing word stays 0, and a word that does not parse stays 0 without shifting the later
  // ones: "1,x,3" with count 3 gives {1,0,3}. Each number is cut to 32 bits, so 0xfffffc18
  // (4294966296) becomes -1000.
  for (size_t i = 0; i < count && std::getline(parts, part, ','); ++i) {
    try {
      words[i] = static_cast<int32_t>(ParseNumber(part));
    } catch (const std::invalid_argument&) {
    }
  }
  return words;
}

void DriverState::Set(const std::string& key, const std::string& value) { values_[key] = value; }
void DriverState::SetInt(const std::string& key, int64_t value) { values_[key] = std::to_string(value); }
// Reads through the default, so a key defaulting to "5" becomes "6"; an unparsable value restarts
// at 1.
void DriverState::Count(const std::string& key) { SetInt(key, GetInt(key) + 1); }

void DriverState::ClearPowerStates() {
  auto is_power = [](const std::string& key) {
    constexpr char kPower[] = "power";
    // sizeof kPower counts the terminator (6), so a key matches only when it has at least one
    // character before "power" and that character is '.' or '_': "gsensor.power" matches, while
    // "power" and "xpower" do not.
    size_t at = key.size() >= sizeof kPower ? key.size() - (sizeof kPower - 1) : std::string::npos;
    return at != std::string::npos && key.compare(at, std::string::npos, kPower) == 0 &&
           (key[at - 1] == '.' || key[at - 1] == '_');
  };
  // Only set values are erased; Get then falls back to the key's default, or to "" when there is
  // none.
  std::erase_if(values_, [&](const auto& entry) { return is_power(entry.first); });
}

// Lines without '=' are skipped, and the key ends at the first '=', so a value may hold '='. A
// file that cannot be opened loads nothing, and keys absent from the file keep their values.
void DriverState::Load(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
  }
}

bool DriverState::Save(const std::string& path, std::string* error) const {
  std::string lines;
  for (const auto& [key, value] : values_) lines += key + "=" + value + "\n";
  if (phone_state::ReplaceFile(path, lines.data(), lines.size())) return true;
  *error = "cannot replace " + path;
  return false;
}

}  // namespace sim
