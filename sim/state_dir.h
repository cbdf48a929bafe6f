#pragma once
// A phone's state directory carries a marker file. The simulation adopts,
// resets or removes only a directory with that marker, or an empty or new
// one; anything else is refused and left untouched, so a mistyped --state
// never lays a phone out in, or deletes, someone's files.
#include <string>

namespace sim {

inline constexpr char kStateMarkerFile[] = ".phonesim";

// The simulation's own folders and files inside a state directory.
inline constexpr char kDriversDir[] = "drivers";
inline constexpr char kDriverStateFile[] = "drivers/state";
inline constexpr char kKeptBootModeFile[] = "drivers/boot_mode";  // for the next session
inline constexpr char kEmmcImagesDir[] = "emmc";
// The bootloader's: flashed partition images (NAME.img), and its lock state
// and downloads under way.
inline constexpr char kPartitionsDir[] = "partitions";
inline constexpr char kBootloaderDir[] = "bootloader";
inline constexpr char kUnlockedFile[] = "bootloader/unlocked";

// Creates `dir` when missing and marks it when empty. Throws
// std::runtime_error for any other directory without the marker.
void AdoptStateDir(const std::string& dir);
// Whether `dir` holds a phone (false: missing or empty). Throws
// std::runtime_error, naming `action`, for any other directory without the
// marker.
bool HoldsPhone(const std::string& dir, const char* action);

}  // namespace sim
