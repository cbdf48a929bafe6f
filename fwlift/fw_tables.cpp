/*
 * Fixed lookup tables, each searched linearly: manufacturers by CID manufacturer id, and default
 * upgrades by exact product-name text. Each search returns the first match or nullptr.
 */
#include "fw_tables.h"

#include <string.h>

const Manufacturer kManufacturers[] = {
    {0x02, "SANDISK old", "                02: Sandisk old"},
    {0x11, "Toshiba", "                11: Toshiba"},
    {0x13, "Micron", "                13: Micron"},
    {0x15, "Samsung", "                15: Samsung"},
    {0x45, "SANDISK", "                45: Sandisk"},
    {0x70, "Kingston", "                70: Kinston"},  // the usage line's spelling is the text
    {0x90, "Hynix", "                90: Hynix"},
};
// Counts come from the array sizes, so adding an entry needs no other change.
const size_t kManufacturerCount = sizeof kManufacturers / sizeof kManufacturers[0];

// The product text must equal what format_product_name builds from the CID, since strcmp compares
// case and length exactly.
const DefaultUpgrade kDefaultUpgrades[] = {
    {"3H6CAB", 8, "/vendor/bin/KM3H6001CA-B515_P08.bin"},
    {"3V6CMB", 3, "/vendor/bin/KM3V6001CM-B705_P03.bin"},
};
const size_t kDefaultUpgradeCount = sizeof kDefaultUpgrades / sizeof kDefaultUpgrades[0];

const Manufacturer* find_manufacturer(uint64_t id) {
  for (size_t i = 0; i < kManufacturerCount; ++i) {
    if (kManufacturers[i].id == id) return &kManufacturers[i];
  }
  return nullptr;
}

// product_name must be NUL-terminated; format_product_name's zeroed buffer guarantees that.
const DefaultUpgrade* find_default_upgrade(const char* product_name) {
  for (size_t i = 0; i < kDefaultUpgradeCount; ++i) {
    if (strcmp(kDefaultUpgrades[i].product_name, product_name) == 0) return &kDefaultUpgrades[i];
  }
  return nullptr;
}
