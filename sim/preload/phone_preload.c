/* Preloaded into every program run on the simulated phone.
 * - Each pause is recorded in the phone's trace (node "pause") with the
 *   length the program asked for, then slept PHONESIM_TIME_SCALE times
 *   shorter. A pause cut short by a signal reports the remaining time in
 *   phone time, so callers that resume with the remainder behave as they
 *   would on the phone.
 * - Each open() and close() of a device node is recorded (requests "open"
 *   and "close"), in the program's own order, so tests can see how requests
 *   are bracketed.
 * - For crash-safety tests, PHONESIM_KILL_AT_WRITE=n kills the program with
 *   SIGKILL right before its n-th write to a file it opened for writing under
 *   one of the prefixes in PHONESIM_KILL_WRITE_PATHS ("a/:b/"). A write is a
 *   write() or pwrite() on the file's descriptor, or the flush of a stdio
 *   stream holding data (fflush, fclose): the C library's own writes inside
 *   a stream cannot be seen from here, and a stream of a few bytes reaches
 *   its file in one flush. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "phone_clock.h"
#include "phone_layout.h"

#define EXPORT __attribute__((visibility("default")))

static double scale(void) {
  const char* text = getenv(PHONE_TIME_SCALE_ENV);
  double value = text ? strtod(text, NULL) : 1.0;
  return value > 0 ? value : 1.0;
}

static void record_line(const char* node, const char* call, double seconds) {
  const char* state = getenv(PHONE_STATE_ENV);
  if (state == NULL) return;
  char path[4096];
  if (snprintf(path, sizeof path, "%s/" PHONE_TRACE_FILE, state) >= (int)sizeof path) return;
  /* Integer formats: the program may have switched LC_NUMERIC, which
   * changes what "%f" writes. */
  struct timespec now = phone_clock_now();
  long long nanoseconds = (long long)(seconds * 1e9 + 0.5);
  char line[256];
  int n = snprintf(line, sizeof line, "%lld.%06ld\t%d\t%s\t%s\t0\t\t\t0\t0\t%lld.%09lld\n",
                   (long long)now.tv_sec, now.tv_nsec / 1000, (int)getpid(), node, call,
                   nanoseconds / 1000000000LL, nanoseconds % 1000000000LL);
  if (n < 0 || n >= (int)sizeof line) return;
  int saved = errno;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ssize_t ignored = write(fd, line, (size_t)n);
    (void)ignored;
    close(fd);
  }
  errno = saved;
}

static void record(const char* call, double seconds) { record_line("pause", call, seconds); }

static struct timespec to_timespec(double seconds) {
  struct timespec ts;
  if (seconds < 0) seconds = 0;
  ts.tv_sec = (time_t)seconds;
  ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
  if (ts.tv_nsec >= 1000000000L) { ts.tv_sec++; ts.tv_nsec -= 1000000000L; }
  return ts;
}

static double to_seconds(const struct timespec* ts) {
  return (double)ts->tv_sec + (double)ts->tv_nsec / 1e9;
}

/* The device emulation preloaded beside this library waits in short sleeps
 * of its own; those are not the program's pauses. */
static int from_emulation(const void* caller) {
  Dl_info info;
  return caller != NULL && dladdr(caller, &info) != 0 && info.dli_fname != NULL &&
         strstr(info.dli_fname, "libumockdev") != NULL;
}

typedef int (*clock_nanosleep_fn)(clockid_t, int, const struct timespec*, struct timespec*);

static int scaled_sleep(const char* call, const struct timespec* req, struct timespec* rem,
                        const void* caller) {
  if (req == NULL || req->tv_nsec < 0 || req->tv_nsec >= 1000000000L || req->tv_sec < 0) {
    errno = EINVAL;
    return -1;
  }
  double asked = to_seconds(req);
  double factor = 1.0;
  if (!from_emulation(caller)) {
    record(call, asked);
    factor = scale();
  }
  struct timespec real = to_timespec(asked / factor);
  struct timespec left;
  static clock_nanosleep_fn next;
  if (next == NULL) next = (clock_nanosleep_fn)dlsym(RTLD_NEXT, "clock_nanosleep");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  int error = next(CLOCK_MONOTONIC, 0, &real, &left);
  if (error != 0) {
    if (rem != NULL && error == EINTR) *rem = to_timespec(to_seconds(&left) * factor);
    errno = error;
    return -1;
  }
  return 0;
}

EXPORT int nanosleep(const struct timespec* req, struct timespec* rem) {
  return scaled_sleep("nanosleep", req, rem, __builtin_return_address(0));
}

EXPORT int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req,
                           struct timespec* rem) {
  (void)clock;
  if (flags & TIMER_ABSTIME) {
    static clock_nanosleep_fn next;
    if (next == NULL) next = (clock_nanosleep_fn)dlsym(RTLD_NEXT, "clock_nanosleep");
    return next != NULL ? next(clock, flags, req, rem) : ENOSYS;
  }
  int saved = errno;
  int result = scaled_sleep("clock_nanosleep", req, rem, __builtin_return_address(0));
  int error = result == 0 ? 0 : errno;
  errno = saved;
  return error;
}

EXPORT int usleep(useconds_t usec) {
  struct timespec req = {usec / 1000000, (long)(usec % 1000000) * 1000};
  return scaled_sleep("usleep", &req, NULL, __builtin_return_address(0));
}

EXPORT unsigned int sleep(unsigned int seconds) {
  struct timespec req = {seconds, 0}, rem = {0, 0};
  if (scaled_sleep("sleep", &req, &rem, __builtin_return_address(0)) != 0) return (unsigned int)rem.tv_sec;
  return 0;
}

/* Device nodes this process holds open, by descriptor. */
#define MAX_WATCHED 1024
static char* watched[MAX_WATCHED];

/* The write at which the program is killed; -1: none. */
static long kill_at_write(void) {
  static long target = -2;
  if (target == -2) {
    const char* text = getenv(PHONE_KILL_AT_WRITE_ENV);
    long value = text != NULL ? strtol(text, NULL, 10) : 0;
    target = value > 0 ? value : -1;
  }
  return target;
}

static int under_kill_prefix(const char* path) {
  const char* prefixes = getenv(PHONE_KILL_WRITE_PATHS_ENV);
  if (path == NULL || prefixes == NULL || kill_at_write() < 0) return 0;
  for (const char* start = prefixes;;) {
    const char* end = strchr(start, ':');
    size_t length = end != NULL ? (size_t)(end - start) : strlen(start);
    if (length > 0 && strncmp(path, start, length) == 0) return 1;
    if (end == NULL) return 0;
    start = end + 1;
  }
}

static void count_write(void) {
  static long writes;
  if (++writes == kill_at_write()) kill(getpid(), SIGKILL);
}

/* Files counted for the kill: descriptors and stdio streams. */
static unsigned char counted_fd[MAX_WATCHED];
#define MAX_COUNTED_STREAMS 64
static FILE* counted_streams[MAX_COUNTED_STREAMS];

static int counted_stream(FILE* stream) {
  for (int i = 0; stream != NULL && i < MAX_COUNTED_STREAMS; ++i)
    if (counted_streams[i] == stream) return i;
  return -1;
}

static int is_node(const char* path) {
  return path != NULL && strncmp(path, "/dev/", 5) == 0 && strlen(path) < 200 && strchr(path, '\t') == NULL &&
         strchr(path, '\n') == NULL;
}

static void opened(const char* path, int flags, int fd) {
  if (fd >= 0 && fd < MAX_WATCHED)
    counted_fd[fd] = (flags & O_ACCMODE) != O_RDONLY && under_kill_prefix(path);
  if (fd < 0 || !is_node(path)) return;
  record_line(path, "open", 0);
  if (fd < MAX_WATCHED) {
    free(watched[fd]);
    watched[fd] = strdup(path);
  }
}

/* open() has a mode argument only when it may create a file. O_TMPFILE
 * contains the O_DIRECTORY bit, so it counts only when all its bits are set:
 * a plain O_DIRECTORY open passes no mode. */
static int has_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* Every lookup of the real call is checked: with none, the call fails with
 * ENOSYS instead of jumping to address zero. */

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

#define READ_MODE(flags, mode)        \
  if (has_mode(flags)) {              \
    va_list args;                     \
    va_start(args, flags);            \
    mode = va_arg(args, mode_t);      \
    va_end(args);                     \
  }

#define DEFINE_OPEN(name)                                       \
  EXPORT int name(const char* path, int flags, ...) {           \
    mode_t mode = 0;                                            \
    READ_MODE(flags, mode)                                      \
    static open_fn next;                                        \
    if (next == NULL) next = (open_fn)dlsym(RTLD_NEXT, #name);  \
    if (next == NULL) {                                         \
      errno = ENOSYS;                                           \
      return -1;                                                \
    }                                                           \
    int fd = next(path, flags, mode);                           \
    int saved = errno;                                          \
    opened(path, flags, fd);                                    \
    errno = saved;                                              \
    return fd;                                                  \
  }

#define DEFINE_OPENAT(name)                                       \
  EXPORT int name(int dir, const char* path, int flags, ...) {    \
    mode_t mode = 0;                                              \
    READ_MODE(flags, mode)                                        \
    static openat_fn next;                                        \
    if (next == NULL) next = (openat_fn)dlsym(RTLD_NEXT, #name);  \
    if (next == NULL) {                                           \
      errno = ENOSYS;                                             \
      return -1;                                                  \
    }                                                             \
    int fd = next(dir, path, flags, mode);                        \
    int saved = errno;                                            \
    opened(path, flags, fd);                                      \
    errno = saved;                                                \
    return fd;                                                    \
  }

DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

EXPORT int close(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  char* node = fd >= 0 && fd < MAX_WATCHED ? watched[fd] : NULL;
  if (node != NULL) watched[fd] = NULL;
  if (fd >= 0 && fd < MAX_WATCHED) counted_fd[fd] = 0;
  int result = next(fd);
  int saved = errno;
  if (node != NULL) {
    record_line(node, "close", 0);
    free(node);
  }
  errno = saved;
  return result;
}

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

static void before_write(int fd) {
  if (fd >= 0 && fd < MAX_WATCHED && counted_fd[fd]) count_write();
}

EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
  static write_fn next;
  if (next == NULL) next = (write_fn)dlsym(RTLD_NEXT, "write");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  before_write(fd);
  return next(fd, buffer, count);
}

#define DEFINE_PWRITE(name)                                                   \
  EXPORT ssize_t name(int fd, const void* buffer, size_t count, off_t offset) { \
    static pwrite_fn next;                                                    \
    if (next == NULL) next = (pwrite_fn)dlsym(RTLD_NEXT, #name);              \
    if (next == NULL) {                                                       \
      errno = ENOSYS;                                                         \
      return -1;                                                              \
    }                                                                         \
    before_write(fd);                                                         \
    return next(fd, buffer, count, offset);                                   \
  }

DEFINE_PWRITE(pwrite)
DEFINE_PWRITE(pwrite64)

typedef FILE* (*fopen_fn)(const char*, const char*);

#define DEFINE_FOPEN(name)                                                    \
  EXPORT FILE* name(const char* path, const char* mode) {                     \
    static fopen_fn next;                                                     \
    if (next == NULL) next = (fopen_fn)dlsym(RTLD_NEXT, #name);               \
    if (next == NULL) {                                                       \
      errno = ENOSYS;                                                         \
      return NULL;                                                            \
    }                                                                         \
    FILE* stream = next(path, mode);                                          \
    int saved = errno;                                                        \
    if (stream != NULL && mode != NULL && strpbrk(mode, "wa+") != NULL &&     \
        under_kill_prefix(path)) {                                            \
      for (int i = 0; i < MAX_COUNTED_STREAMS; ++i)                           \
        if (counted_streams[i] == NULL) {                                     \
          counted_streams[i] = stream;                                        \
          break;                                                              \
        }                                                                     \
    }                                                                         \
    errno = saved;                                                            \
    return stream;                                                            \
  }

DEFINE_FOPEN(fopen)
DEFINE_FOPEN(fopen64)

typedef int (*stream_fn)(FILE*);

EXPORT int fflush(FILE* stream) {
  static stream_fn next;
  if (next == NULL) next = (stream_fn)dlsym(RTLD_NEXT, "fflush");
  if (next == NULL) {
    errno = ENOSYS;
    return EOF;
  }
  for (int i = 0; i < MAX_COUNTED_STREAMS; ++i) {
    FILE* counted = counted_streams[i];
    if (counted != NULL && (stream == NULL || stream == counted) && __fpending(counted) > 0) count_write();
  }
  return next(stream);
}

EXPORT int fclose(FILE* stream) {
  static stream_fn next;
  if (next == NULL) next = (stream_fn)dlsym(RTLD_NEXT, "fclose");
  if (next == NULL) {
    errno = ENOSYS;
    return EOF;
  }
  int slot = counted_stream(stream);
  if (slot >= 0) {
    counted_streams[slot] = NULL;
    if (__fpending(stream) > 0) count_write();
  }
  return next(stream);
}
