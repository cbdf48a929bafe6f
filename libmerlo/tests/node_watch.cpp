// Each call is passed on unchanged to the next definition (the phone's
// preload, then the C library); opens of "/dev/..." are remembered until
// their descriptor is closed.
#include "node_watch.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include <set>

namespace {

std::set<int>& OpenNodes() {
  static std::set<int> descriptors;
  return descriptors;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

size_t OpenDeviceNodes() { return OpenNodes().size(); }

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  int fd = next(path, flags, mode);
  if (fd >= 0 && strncmp(path, "/dev/", 5) == 0) {
    int error = errno;
    OpenNodes().insert(fd);
    errno = error;
  }
  return fd;
}

extern "C" int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  OpenNodes().erase(fd);
  return next(fd);
}
