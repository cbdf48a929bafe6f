// Linked into tarvo_host: sees every open, ioctl and close of a device node
// that the library makes, and writes one line per call to standard error
// ("open /dev/sar flags=1 fd=3", "ioctl fd=3 0x40049101 rc=0",
// "close fd=3 rc=0"), so tests can check how requests are bracketed. Each
// call is passed on unchanged to the next definition (the phone's preload,
// then the C library).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <set>

namespace {

std::set<int>& WatchedDescriptors() {
  static std::set<int> descriptors;
  return descriptors;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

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
  if (strncmp(path, "/dev/", 5) == 0) {
    int error = errno;
    fprintf(stderr, "open %s flags=%d fd=%d\n", path, flags, fd);
    if (fd >= 0) WatchedDescriptors().insert(fd);
    errno = error;
  }
  return fd;
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  static auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
  int rc = next(fd, request, argument);
  int error = errno;
  fprintf(stderr, "ioctl fd=%d %#lx rc=%d\n", fd, request, rc);
  errno = error;
  return rc;
}

extern "C" int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  bool watched = WatchedDescriptors().erase(fd) > 0;
  int rc = next(fd);
  if (watched) {
    int error = errno;
    fprintf(stderr, "close fd=%d rc=%d\n", fd, rc);
    errno = error;
  }
  return rc;
}
