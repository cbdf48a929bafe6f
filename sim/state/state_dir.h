#pragma once
// A phone's state directory carries a marker file. The simulation adopts,
// resets or removes only a directory with that marker, or an empty or new
// one; anything else is refused and left untouched, so a mistyped --state
// never lays a phone out in, or deletes, someone's files.
#include <string>
#include <vector>

#include "phone_layout.h"

namespace sim {

inline constexpr char kStateMarkerFile[] = PHONE_STATE_MARKER_FILE;

// The simulation's own folders and files inside a state directory.
inline constexpr char kDriversDir[] = PHONE_DRIVERS_DIR;
inline constexpr char kDriverStateFile[] = PHONE_DRIVER_STATE_FILE;
inline constexpr char kKeptBootModeFile[] = PHONE_KEPT_BOOT_MODE_FILE;  // for the next session
inline constexpr char kEmmcImagesDir[] = PHONE_EMMC_IMAGES_DIR;
// The bootloader's: flashed partition images (NAME.img), and its lock state
// and downloads under way.
inline constexpr char kPartitionsDir[] = PHONE_PARTITIONS_DIR;
inline constexpr char kBootloaderDir[] = PHONE_BOOTLOADER_DIR;
inline constexpr char kUnlockedFile[] = PHONE_UNLOCKED_FILE;
// Verity and the overlays that make /system and /vendor writable (adb
// disable-verity, enable-verity, remount), never in the phone's sight:
// the verity flag, kept from boot to boot; NAME/upper (what was written to
// /NAME) and NAME/work (the overlay's own) of each overlaid partition;
// set_up once remount has set the overlays up. All of it goes at the
// first boot with verity on.
inline constexpr char kOverlayDir[] = PHONE_OVERLAY_DIR;
inline constexpr char kVerityDisabledFile[] = PHONE_VERITY_DISABLED_FILE;
inline constexpr char kOverlaySetUpFile[] = PHONE_OVERLAY_SET_UP_FILE;

// Creates `dir` when missing and marks it when empty. Throws
// std::runtime_error for any other directory without the marker.
void AdoptStateDir(const std::string& dir);
// Whether `dir` holds a phone (false: missing or empty). Throws
// std::runtime_error, naming `action`, for any other directory without the
// marker.
bool HoldsPhone(const std::string& dir, const char* action);

// Every phone state this user's phones used, so that each phone's sandbox
// can hide the others': `dir` (canonical) is noted in a folder of the
// user's own (under /var/tmp), and gets an empty folder that sandboxes show
// in its place (control/empty; control/ is never the phone's to write);
// the list holds those that still are phones'.
inline constexpr char kEmptyDir[] = PHONE_CONTROL_EMPTY_DIR;
void RememberPhoneState(const std::string& dir);
std::vector<std::string> RememberedPhoneStates();

// Removes the overlay folder, the overlay's own folders (which it leaves
// unreadable) included.
void RemoveOverlays(const std::string& dir);

// Removes what pushes cut off left in the phone's writable trees (files
// named ".NAME.adb-XXXXXX" under data/, vendor/ and mnt/).
void RemovePushLeftovers(const std::string& dir);

}  // namespace sim
