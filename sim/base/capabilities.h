/* Giving up capabilities, for the phone's first programs (the overlays'
 * mounter, the launcher): plain C, system calls only, so that it may run
 * between fork and exec. */
#ifndef SIM_SERVED_CAPABILITIES_H
#define SIM_SERVED_CAPABILITIES_H

#include <errno.h>
#include <linux/capability.h>
#include <stdint.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Drops from the bounding set every capability it holds but those of `keep`
 * (bits by capability number), so that no program started later gains them.
 * 0, or -1 with the errno of the first drop that failed (the others are
 * still tried). */
static inline int caps_limit_bounding(unsigned long long keep) {
  int error = 0;
  for (int cap = 0; cap < 64; ++cap) {
    int held = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
    if (held < 0) break; /* past the last capability the kernel knows */
    if (held == 1 && !(keep >> cap & 1) && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && error == 0) error = errno;
  }
  if (error == 0) return 0;
  errno = error;
  return -1;
}

/* Empties the ambient set. */
static inline void caps_clear_ambient(void) { prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0); }

/* Leaves the process `keep` as its effective and permitted capabilities,
 * none inheritable. 0, or -1 with errno. */
static inline int caps_set(unsigned long long keep) {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2];
  memset(data, 0, sizeof data);
  data[0].effective = data[0].permitted = (uint32_t)keep;
  data[1].effective = data[1].permitted = (uint32_t)(keep >> 32);
  return (int)syscall(SYS_capset, &header, data);
}

#endif
