#pragma once
// The eMMC manufacturers the tool updates, and the products whose default
// image ("/vendor/bin/emmc.bin") is replaced by a known image and revision.
#include <cstddef>
#include <cstdint>

struct Manufacturer {
  uint8_t id;
  const char* name;        // printed when matched
  const char* usage_line;  // the usage text's line
};

struct DefaultUpgrade {
  const char* product_name;
  uint64_t new_fw_revision;
  const char* image_path;
};

extern const Manufacturer kManufacturers[];
extern const size_t kManufacturerCount;
extern const DefaultUpgrade kDefaultUpgrades[];
extern const size_t kDefaultUpgradeCount;

// nullptr when the id is not in the table.
const Manufacturer* find_manufacturer(uint64_t id);
const DefaultUpgrade* find_default_upgrade(const char* product_name);
