/* How a simulated phone is laid out: the environment every program on it
 * gets and every file and folder inside its state directory. Shared by the
 * host stand-ins, the simulator, its tools and the preload (which is C), so
 * each name is spelled here once; C++ code names these through its own
 * constants (property_store::kDirectory, sim::kControlDir, ...). */
#ifndef PHONE_LAYOUT_H
#define PHONE_LAYOUT_H

/* Environment of every program run on the phone. */
#define PHONE_STATE_ENV "PHONESIM_STATE"           /* the phone's state directory */
#define PHONE_TIME_SCALE_ENV "PHONESIM_TIME_SCALE" /* pauses run this many times shorter */
/* Crash-safety tests: the program is killed (SIGKILL) right before its n-th
 * write to a file opened under one of the ':'-separated path prefixes. */
#define PHONE_KILL_AT_WRITE_ENV "PHONESIM_KILL_AT_WRITE"
#define PHONE_KILL_WRITE_PATHS_ENV "PHONESIM_KILL_WRITE_PATHS"

/* Inside the state directory: what the stand-ins keep. */
#define PHONE_PROPERTIES_DIR "properties"        /* one file per property, named by its key */
#define PHONE_LOG_FILE "log"                     /* the log, see liblog's log_entry.h */
#define PHONE_TRACE_FILE "trace"                 /* driver requests, opens, closes and pauses */
#define PHONE_NVRAM_DIR "nvram"                  /* one file per LID, LID.bin */
#define PHONE_NVRAM_BACKUP_DIR "nvram_backup"    /* the backup copy of each record */
#define PHONE_NVRAM_FAULTS_FILE "nvram/faults"   /* the NVRAM service's scripted faults */

/* Inside the state directory: the phone's own tree, which its sandbox shows
 * at the phone's paths (sim/state/phone_tree.h). */
#define PHONE_MNT_DIR "mnt"                      /* /mnt */
#define PHONE_VENDOR_DIR "vendor"                /* /vendor */
#define PHONE_DATA_DIR "data"                    /* /data */
#define PHONE_SHARED_STORAGE_DIR "data/media/0"  /* /storage/emulated/0, /sdcard */
#define PHONE_ADB_KEYS_FILE "data/misc/adb/adb_keys" /* the hosts adb lets in */

/* Inside the state directory: the simulation's own. */
#define PHONE_STATE_MARKER_FILE ".phonesim"      /* marks a folder as a phone's state */
#define PHONE_DRIVERS_DIR "drivers"
#define PHONE_DRIVER_STATE_FILE "drivers/state"
#define PHONE_KEPT_BOOT_MODE_FILE "drivers/boot_mode" /* for the next session */
#define PHONE_EMMC_IMAGES_DIR "emmc"
#define PHONE_PARTITIONS_DIR "partitions"        /* the bootloader's flashed images, NAME.img */
#define PHONE_BOOTLOADER_DIR "bootloader"        /* its lock state and downloads under way */
#define PHONE_UNLOCKED_FILE "bootloader/unlocked"
#define PHONE_OVERLAY_DIR "overlay"              /* verity and the overlays of /system and /vendor */
#define PHONE_VERITY_DISABLED_FILE "overlay/verity_disabled"
#define PHONE_OVERLAY_SET_UP_FILE "overlay/set_up"
/* The owner-only control folder, never in the phone's sight, and its files. */
#define PHONE_CONTROL_DIR "control"
#define PHONE_CONTROL_LOCK_FILE "lock"
#define PHONE_CONTROL_SOCKET_FILE "socket"
#define PHONE_CONTROL_BOOTLOADER_FILE "bootloader"
#define PHONE_CONTROL_LOG_FILE "log"
#define PHONE_CONTROL_EMPTY_DIR "empty"
#define PHONE_CONTROL_TESTBED_FILE "testbed"  /* the running drivers' testbed folder */

/* The phone's boot-mode attribute, as programs on the phone open it. */
#define PHONE_BOOT_MODE_PATH "/sys/class/BOOT/BOOT/boot/boot_mode"

#endif
