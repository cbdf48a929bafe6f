/* Preloaded into every program run on the simulated phone. Each pause is
 * recorded in the phone's trace (node "pause") with the length the program
 * asked for, then slept PHONESIM_TIME_SCALE times shorter. A pause cut short
 * by a signal reports the remaining time in phone time, so callers that
 * resume with the remainder behave as they would on the phone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static double scale(void) {
  const char* text = getenv("PHONESIM_TIME_SCALE");
  double value = text ? strtod(text, NULL) : 1.0;
  return value > 0 ? value : 1.0;
}

static void record(const char* call, double seconds) {
  const char* state = getenv("PHONESIM_STATE");
  if (state == NULL) return;
  char path[4096];
  if (snprintf(path, sizeof path, "%s/trace", state) >= (int)sizeof path) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char line[256];
  int n = snprintf(line, sizeof line, "%.6f\t%d\tpause\t%s\t0\t\t\t0\t0\t%.9f\n",
                   (double)now.tv_sec + now.tv_nsec / 1e9, (int)getpid(), call, seconds);
  int saved = errno;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ssize_t ignored = write(fd, line, (size_t)n);
    (void)ignored;
    close(fd);
  }
  errno = saved;
}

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
    return next(clock, flags, req, rem);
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
