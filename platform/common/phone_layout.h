/* How a simulated phone is laid out: the environment every program on it
 * gets and the files inside its state directory. Shared by the host
 * stand-ins, the simulator, its tools and the preload (which is C), so each
 * name has one definition. */
#ifndef PHONE_LAYOUT_H
#define PHONE_LAYOUT_H

/* Environment of every program run on the phone. */
#define PHONE_STATE_ENV "PHONESIM_STATE"           /* the phone's state directory */
#define PHONE_TIME_SCALE_ENV "PHONESIM_TIME_SCALE" /* pauses run this many times shorter */
/* Crash-safety tests: the program is killed (SIGKILL) right before its n-th
 * write to a file opened under one of the ':'-separated path prefixes. */
#define PHONE_KILL_AT_WRITE_ENV "PHONESIM_KILL_AT_WRITE"
#define PHONE_KILL_WRITE_PATHS_ENV "PHONESIM_KILL_WRITE_PATHS"

/* Inside the state directory. */
#define PHONE_PROPERTIES_DIR "properties" /* one file per property, named by its key */
#define PHONE_LOG_FILE "log"              /* the log, see liblog's log_entry.h */
#define PHONE_TRACE_FILE "trace"          /* driver requests, opens, closes and pauses */

/* The phone's boot-mode attribute, as programs on the phone open it. */
#define PHONE_BOOT_MODE_PATH "/sys/class/BOOT/BOOT/boot/boot_mode"

#endif
