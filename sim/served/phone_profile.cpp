#include "sim/phone_profile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "property_store.h"

namespace sim {
namespace {

// A phone of this project's own naming: the values a station reads first.
const std::pair<const char*, const char*> kDefaults[] = {
    {"ro.product.manufacturer", "Vendorstack"},
    {"ro.product.brand", "vendorstack"},
    {"ro.product.model", "VS-A11"},
    {"ro.product.name", "vs_a11"},
    {"ro.product.device", "vs_a11"},
    {"ro.product.board", "vs_a11"},
    {"ro.product.cpu.abi", "arm64-v8a"},
    {"ro.product.cpu.abilist", "arm64-v8a,armeabi-v7a,armeabi"},
    {"ro.hardware", "vs_a11"},
    {"ro.build.version.release", "11"},
    {"ro.build.version.sdk", "30"},
    {"ro.build.version.security_patch", "2020-10-05"},
    {"ro.build.id", "RP1A.201005.001"},
    {"ro.build.version.incremental", "1"},
    {"ro.build.type", "eng"},
    {"ro.build.tags", "test-keys"},
};

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

PhoneProfile DefaultProfile() {
  PhoneProfile profile;
  for (const auto& [key, value] : kDefaults) profile.values[key] = value;
  return profile;
}

PhoneProfile ParseProfile(const std::string& text, const std::string& name) {
  PhoneProfile profile = DefaultProfile();
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string where = name + ":" + std::to_string(number) + ": ";
    std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    size_t equals = trimmed.find('=');
    if (equals == std::string::npos) throw std::invalid_argument(where + "not a key=value line");
    std::string key = Trimmed(trimmed.substr(0, equals));
    std::string value = Trimmed(trimmed.substr(equals + 1));
    if (!property_store::ValidKey(key.c_str())) throw std::invalid_argument(where + "not a property name: " + key);
    // As on a phone: only read-only properties may be longer.
    if (value.size() > 91 && key.rfind("ro.", 0) != 0)
      throw std::invalid_argument(where + "the value of " + key + " is longer than 91 bytes");
    if (key == "ro.build.type" && value != "user" && value != "userdebug" && value != "eng")
      throw std::invalid_argument(where + "ro.build.type is user, userdebug or eng, not \"" + value + "\"");
    profile.values[key] = value;
  }
  return profile;
}

PhoneProfile ReadProfile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read profile " + path);
  std::stringstream text;
  text << in.rdbuf();
  return ParseProfile(text.str(), path);
}

std::map<std::string, std::string> IdentityProperties(const PhoneProfile& profile, const std::string& serial) {
  std::map<std::string, std::string> properties = profile.values;
  auto value = [&](const char* key) { return properties.count(key) ? properties[key] : std::string(); };
  const std::string type = value("ro.build.type");
  // As the build sets them: production builds are secure and not debuggable,
  // userdebug ones secure and debuggable, engineering ones neither secure.
  properties.emplace("ro.secure", type == "eng" ? "0" : "1");
  properties.emplace("ro.debuggable", type == "user" ? "0" : "1");
  properties.emplace("ro.adb.secure", "1");
  properties.emplace("ro.build.fingerprint", value("ro.product.brand") + "/" + value("ro.product.name") + "/" +
                                                 value("ro.product.device") + ":" + value("ro.build.version.release") +
                                                 "/" + value("ro.build.id") + "/" +
                                                 value("ro.build.version.incremental") + ":" + type + "/" +
                                                 value("ro.build.tags"));
  properties["ro.serialno"] = serial;
  properties["ro.boot.serialno"] = serial;
  return properties;
}

}  // namespace sim
