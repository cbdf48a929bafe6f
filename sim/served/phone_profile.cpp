/*
 * Builds a phone's profile from built-in defaults and an optional text of key=value lines. There
 * are three tables: system properties, bootloader getvar values and a partition table.
 * ParseProfile starts from DefaultProfile and lets each line override or add to one of them,
 * choosing the table by the key's prefix. Any bad line throws std::invalid_argument that starts
 * with "NAME:LINE: ". IdentityProperties then turns the properties into the set a running phone
 * shows, deriving its security flags, fingerprint and serial.
 */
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

// Declared ahead because SetPartition uses it before its definition below.
std::string Trimmed(const std::string& text);

// The bootloader of that phone: what getvar answers and its partition
// table. The product is ro.product.device unless set.
const std::pair<const char*, const char*> kBootloaderDefaults[] = {
    {"version-bootloader", "VSBL-A11-1.0"},
    {"version-baseband", "VSMD-A11-1.0"},
    {"secure", "yes"},
    {"unlocked", "no"},
    {"max-download-size", "268435456"},
    {"slot-count", "0"},
    {"current-slot", "a"},
};

constexpr uint64_t kMiB = 1024 * 1024;
// Sizes are in bytes; the type is a filesystem or "raw".
const struct {
  const char* name;
  uint64_t size;
  const char* type;
} kPartitionDefaults[] = {
    {"boot", 64 * kMiB, "raw"},          {"dtbo", 8 * kMiB, "raw"},       {"vbmeta", 64 * 1024, "raw"},
    {"recovery", 64 * kMiB, "raw"},      {"misc", 1 * kMiB, "raw"},       {"system", 3072 * kMiB, "ext4"},
    {"vendor", 1024 * kMiB, "ext4"},     {"userdata", 8192 * kMiB, "ext4"},
};

// A fastboot answer line is short: a value fits beside its name.
constexpr size_t kMaxBootloaderValue = 40;

// At most 19 digits keeps every accepted string below 2^64, so the std::stoull calls on it cannot
// throw out_of_range.
bool Digits(const std::string& text) {
  return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

// "SIZE" in bytes, or with a K, M or G suffix (binary); 0 when it is none.
uint64_t SizeOf(std::string text) {
  // For example, "64M" takes unit kMiB and leaves "64", giving 67108864; "4096" keeps unit 1.
  uint64_t unit = 1;
  if (!text.empty()) {
    char last = text.back();
    unit = last == 'K' ? 1024 : last == 'M' ? kMiB : last == 'G' ? 1024 * kMiB : 1;
    if (unit != 1) text.pop_back();
  }
  // A bare suffix, a sign, spaces or more than 12 digits all give 0, which callers treat as no
  // size.
  if (!Digits(text) || text.size() > 12) return 0;
  return std::stoull(text) * unit;
}

bool PlainName(const std::string& name) {
  return !name.empty() && name.size() <= 32 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
}

// A bootloader key's value as the bootloader can use it; empty when good.
std::string BootloaderProblem(const std::string& name, const std::string& value) {
  // These checks come first, so every key, even an unknown one, is held to the length and
  // printable-ASCII rules.
  if (value.size() > kMaxBootloaderValue) return "longer than " + std::to_string(kMaxBootloaderValue) + " bytes";
  for (char c : value)
    if (c < 0x20 || c > 0x7e) return "not printable ASCII";
  if (name == "secure" || name == "unlocked") return value == "yes" || value == "no" ? "" : "yes or no";
  // Digits has already ruled out anything std::stoull could reject, so the bounds compare real
  // numbers.
  if (name == "max-download-size")
    return Digits(value) && std::stoull(value) >= 4096 && std::stoull(value) <= 0xffffffffu
               ? ""
               : "a number of bytes from 4096 to 4294967295";
  if (name == "slot-count") return value == "0" || value == "2" ? "" : "0 or 2";
  if (name == "current-slot") return value == "a" || value == "b" ? "" : "a or b";
  // These take any value that passed the length and character checks.
  if (name == "product" || name == "version-bootloader" || name == "version-baseband") return "";
  // "oem.unlock_ok" passes; "oem." alone or "oem.A" does not.
  if (name.rfind("oem.", 0) == 0) return PlainName(name.substr(4)) ? "" : "oem.NAME with a plain name";
  return "not a bootloader key";
}

// "partition.NAME" = "SIZE[,TYPE]", or empty to take a default partition away.
void SetPartition(PhoneProfile& profile, const std::string& name, const std::string& value, const std::string& where) {
  if (!PlainName(name)) throw std::invalid_argument(where + "not a partition name: " + name);
  // An empty value erases the partition, whether or not it exists.
  if (value.empty()) {
    profile.partitions.erase(name);
    return;
  }
  size_t comma = value.find(',');
  Partition partition;
  partition.size = SizeOf(Trimmed(value.substr(0, comma)));
  // Without a comma the type keeps Partition's own default, which must still be a plain name to
  // pass below.
  if (comma != std::string::npos) partition.type = Trimmed(value.substr(comma + 1));
  // This catches an unparsable size and also a size of "0".
  if (partition.size == 0)
    throw std::invalid_argument(where + "partition." + name + " takes SIZE[,TYPE] (bytes, or with K, M or G), not \"" +
                                value + "\"");
  if (!PlainName(partition.type)) throw std::invalid_argument(where + "not a partition type: " + partition.type);
  profile.partitions[name] = partition;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

PhoneProfile DefaultProfile() {
  PhoneProfile profile;
  for (const auto& [key, value] : kDefaults) profile.values[key] = value;
  for (const auto& [key, value] : kBootloaderDefaults) profile.bootloader[key] = value;
  for (const auto& partition : kPartitionDefaults)
    profile.partitions[partition.name] = Partition{partition.size, partition.type};
  return profile;
}

PhoneProfile ParseProfile(const std::string& text, const std::string& name) {
  PhoneProfile profile = DefaultProfile();
  std::istringstream lines(text);
  std::string line;
  // Lines are counted from 1 so that `where` reads like "NAME:3: " in every error.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string where = name + ":" + std::to_string(number) + ": ";
    std::string trimmed = Trimmed(line);
    // Blank lines and lines whose first non-space character is '#' are skipped.
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // Only the first '=' splits, so a value may itself contain '='.
    size_t equals = trimmed.find('=');
    if (equals == std::string::npos) throw std::invalid_argument(where + "not a key=value line");
    std::string key = Trimmed(trimmed.substr(0, equals));
    std::string value = Trimmed(trimmed.substr(equals + 1));
    // "bootloader." is 11 characters; the rest is the getvar name.
    if (key.rfind("bootloader.", 0) == 0) {
      std::string problem = BootloaderProblem(key.substr(11), value);
      if (!problem.empty()) throw std::invalid_argument(where + key + ": " + problem);
      profile.bootloader[key.substr(11)] = value;
      continue;
    }
    // "partition." is 10 characters; SetPartition checks the rest.
    if (key.rfind("partition.", 0) == 0) {
      SetPartition(profile, key.substr(10), value, where);
      continue;
    }
    if (!property_store::ValidKey(key.c_str())) throw std::invalid_argument(where + "not a property name: " + key);
    // As on a phone: only read-only properties may be longer.
    if (value.size() > 91 && key.rfind("ro.", 0) != 0)
      throw std::invalid_argument(where + "the value of " + key + " is longer than 91 bytes");
    if (key == "ro.build.type" && value != "user" && value != "userdebug" && value != "eng")
      throw std::invalid_argument(where + "ro.build.type is user, userdebug or eng, not \"" + value + "\"");
    // A later line for the same key replaces an earlier one or the default.
    profile.values[key] = value;
  }
  return profile;
}

PhoneProfile ReadProfile(const std::string& path) {
  std::ifstream in(path);
  // The path doubles as the name in every error prefix ParseProfile throws.
  if (!in) throw std::invalid_argument("cannot read profile " + path);
  std::stringstream text;
  text << in.rdbuf();
  return ParseProfile(text.str(), path);
}

std::map<std::string, std::string> IdentityProperties(const PhoneProfile& profile, const std::string& serial) {
  std::map<std::string, std::string> properties = profile.values;
  // It uses count before operator[], so a missing key yields "" without being inserted.
  auto value = [&](const char* key) { return properties.count(key) ? properties[key] : std::string(); };
  const std::string type = value("ro.build.type");
  // As the build sets them: production builds are secure and not debuggable,
  // userdebug ones secure and debuggable, engineering ones neither secure.
  properties.emplace("ro.secure", type == "eng" ? "0" : "1");
  // So "user" gives ro.secure 1 and ro.debuggable 0, "userdebug" gives 1 and 1, and "eng" gives 0
  // and 1.
  properties.emplace("ro.debuggable", type == "user" ? "0" : "1");
  properties.emplace("ro.adb.secure", "1");
  // With the defaults this gives "vendorstack/vs_a11/vs_a11:11/RP1A.201005.001/1:eng/test-keys".
  properties.emplace("ro.build.fingerprint", value("ro.product.brand") + "/" + value("ro.product.name") + "/" +
                                                 value("ro.product.device") + ":" + value("ro.build.version.release") +
                                                 "/" + value("ro.build.id") + "/" +
                                                 value("ro.build.version.incremental") + ":" + type + "/" +
                                                 value("ro.build.tags"));
  // operator[] always overwrites, so the serial passed in wins over any serial in the profile.
  properties["ro.serialno"] = serial;
  properties["ro.boot.serialno"] = serial;
  return properties;
}

}  // namespace sim
