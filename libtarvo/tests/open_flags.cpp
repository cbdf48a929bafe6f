// Linked into tarvo_host. The phone's trace shows each open of a device node
// but not how it was opened; this writes the flags of every open of a "/dev/"
// path, refused ones included, to standard error ("open /dev/sar flags=1")
// and passes the call on unchanged (to the phone's preload, then the C
// library).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static auto next = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
  int fd = next(path, flags, mode);
  if (strncmp(path, "/dev/", 5) == 0) {
    int error = errno;
    fprintf(stderr, "open %s flags=%d\n", path, flags);
    errno = error;
  }
  return fd;
}
