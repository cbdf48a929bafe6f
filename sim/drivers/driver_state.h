#pragma once
// The drivers' state: one text value per key ("als_ps.prox_power" = "1"),
// defaults from each driver's table, kept in <state>/drivers/state between
// the phone's sessions as "key=value" lines.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// An integer as scenarios and state values write it: decimal, 0x hex,
// negative, or an unsigned 32-bit hex such as 0xfffffc18. Throws
// std::invalid_argument otherwise.
int64_t ParseNumber(const std::string& text);

class DriverState {
 public:
  DriverState();  // with every driver's defaults

  std::string Get(const std::string& key) const;  // "" when unset and without default
  int64_t GetInt(const std::string& key) const;   // 0 when unset or not a number
  // The first `count` comma-separated words of the value, 0 where missing.
  std::vector<int32_t> GetWords(const std::string& key, size_t count) const;
  void Set(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int64_t value);
  void Count(const std::string& key);  // adds one
  // A reboot: every power switch ("gsensor.power", "als_ps.prox_power", ...)
  // goes back to off; calibration values and everything else stay.
  void ClearPowerStates();

  void Load(const std::string& path);
  // Replaces the file with every set key; false with `error` set when any
  // step fails.
  bool Save(const std::string& path, std::string* error) const;

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> defaults_;
};

}  // namespace sim
