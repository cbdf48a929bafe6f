/* The first program of a sandbox whose phone has verity off: bubblewrap
 * cannot mount an overlay, so this does, in a mount namespace of its own,
 * then gives up every capability and becomes the phone's program.
 *
 *   phone_mounts [--keep MASK] ro|rw OVERLAY_DIR DEST LOWER [DEST LOWER]... -- PROGRAM [ARG]...
 *
 * Each DEST becomes an overlay of LOWER with OVERLAY_DIR/NAME/upper above
 * it (NAME: the last component of DEST). "rw" (the served phone, for its whole life):
 * upper and OVERLAY_DIR/NAME/work take the writes, and DEST is mounted
 * read-only until a remount makes it writable. "ro" (a plain phone's one
 * command): upper is one more layer to read, nothing is written. Then
 * OVERLAY_DIR is hidden under an empty read-only folder, every capability
 * goes (the bounding set, the ambient set, the process's own) but those of
 * MASK (bits by capability number: a launcher that starts commands as the
 * phone's users, which drops them itself), and PROGRAM runs as bubblewrap
 * would have run it. The capabilities it had
 * were those of the phone's user namespace, never the host's. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/capabilities.h"

static int fail(const char* what, const char* path) {
  fprintf(stderr, "phonesim: cannot set up the phone's %s: %s\n", path, what);
  return 126;
}

/* The mount options' separators cannot be in a layer's path. */
static int plain_path(const char* path) { return path[0] == '/' && strpbrk(path, ",:\\") == NULL; }

static void drop_capabilities(unsigned long long keep) {
  /* A bounding set this process may not change stays as it is: the
   * capset below still takes every capability but `keep`. */
  (void)caps_limit_bounding(keep);
  caps_clear_ambient();
  if (caps_set(keep) != 0) {
    perror("phonesim: capset");
    _exit(126);
  }
}

int main(int argc, char** argv) {
  unsigned long long keep = 0;
  if (argc > 2 && strcmp(argv[1], "--keep") == 0) {
    char* rest = NULL;
    keep = strtoull(argv[2], &rest, 10);
    if (*argv[2] == '\0' || *rest != '\0') keep = 0;
    argv += 2;
    argc -= 2;
  }
  int end = 1;
  while (end < argc && strcmp(argv[end], "--") != 0) ++end;
  if (end + 1 >= argc || end < 5 || (end - 3) % 2 != 0) {
    fprintf(stderr, "usage: phone_mounts [--keep MASK] ro|rw OVERLAY_DIR DEST LOWER [DEST LOWER]... -- PROGRAM [ARG]...\n");
    return 126;
  }
  int writable = strcmp(argv[1], "rw") == 0;
  const char* overlay_dir = argv[2];
  if (!plain_path(overlay_dir)) return fail("a path with ',', ':' or '\\'", overlay_dir);
  if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
    return fail(strerror(errno), "mount namespace");
  for (int i = 3; i < end; i += 2) {
    const char* dest = argv[i];
    const char* lower = argv[i + 1];
    const char* name = strrchr(dest, '/');
    name = name ? name + 1 : dest;
    if (!plain_path(dest) || !plain_path(lower) || *name == '\0') return fail("a path with ',', ':' or '\\'", dest);
    char options[3 * 4096 + 64];
    /* userxattr: the overlay's own marks (a folder removed and made
     * again, say) in user.overlay.* attributes, which a user namespace may
     * write, and the read-only form reads. */
    int length = writable ? snprintf(options, sizeof options,
                                     "lowerdir=%s,upperdir=%s/%s/upper,workdir=%s/%s/work,userxattr", lower,
                                     overlay_dir, name, overlay_dir, name)
                          : snprintf(options, sizeof options, "lowerdir=%s/%s/upper:%s,userxattr", overlay_dir, name,
                                     lower);
    if (length < 0 || (size_t)length >= sizeof options) return fail("a path too long", dest);
    unsigned long flags = MS_NOSUID | MS_NODEV | (writable ? 0 : MS_RDONLY);
    if (mount("overlay", dest, "overlay", flags, options) != 0) return fail(strerror(errno), dest);
    /* Read-only until a remount: the mount, not the overlay, so that the
     * remount needs nothing but the flag taken away. */
    if (writable && mount(NULL, dest, NULL, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, NULL) != 0)
      return fail(strerror(errno), dest);
  }
  if (mount("tmpfs", overlay_dir, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, "size=4k,mode=0755") != 0)
    return fail(strerror(errno), overlay_dir);
  drop_capabilities(keep);
  execvp(argv[end + 1], argv + end + 1);
  fprintf(stderr, "bwrap: execvp %s: %s\n", argv[end + 1], strerror(errno));
  return 1;
}
