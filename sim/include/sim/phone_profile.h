#pragma once
// Who a served phone says it is: its read-only identity properties, from a
// profile of "key=value" lines over defaults of a 64-bit ARM Android 11
// phone (the README's table). The build type (ro.build.type: user,
// userdebug, eng) decides ro.secure and ro.debuggable unless the profile
// sets them; the fingerprint is made of the other values unless set.
// Keys "bootloader.NAME" are the bootloader's variables and "partition.NAME"
// its partition table ("SIZE[,TYPE]"); neither becomes a property.
#include <stdint.h>

#include <map>
#include <string>

namespace sim {

struct Partition {
  uint64_t size = 0;         // bytes
  std::string type = "raw";  // as getvar partition-type says it
};

struct PhoneProfile {
  std::map<std::string, std::string> values;  // property name -> value
  // The bootloader's own values: product, version-bootloader,
  // version-baseband, secure, unlocked (as the factory leaves it),
  // max-download-size, slot-count, current-slot, oem.NAME (an oem
  // command's answer).
  std::map<std::string, std::string> bootloader;
  std::map<std::string, Partition> partitions;  // name -> size and type
};

// The defaults alone.
PhoneProfile DefaultProfile();

// `text` of a profile file named `name` (for messages) over the defaults:
// one "key=value" a line, blank lines and lines starting with '#' skipped,
// blanks around the key and the value ignored. Throws std::invalid_argument
// ("NAME:LINE: ...") for a line without '=', a key that is no property
// name, a value too long for a property, an unknown build type, an unknown
// bootloader key or a bad value of one, or a partition size that is no
// number of bytes.
PhoneProfile ParseProfile(const std::string& text, const std::string& name);

// Reads and parses the profile file at `path`; throws std::invalid_argument.
PhoneProfile ReadProfile(const std::string& path);

// Every property the booted phone has for `profile`, with `serial` as
// ro.serialno and ro.boot.serialno.
std::map<std::string, std::string> IdentityProperties(const PhoneProfile& profile, const std::string& serial);

}  // namespace sim
