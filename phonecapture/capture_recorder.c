/* libphonecapture.so: preloaded into a program on the phone
 * (LD_PRELOAD=libphonecapture.so PHONECAPTURE_DIR=<dir> <program>), it
 * records what the sensor, IR, SD/MMC and eMMC drivers and the boot-mode
 * file answer the program, and every pause it takes, in the program's own
 * order. Format of the capture file: README.md.
 *
 * What the program sees never changes: every call goes on to the next
 * library as it came, and its result and errno come back untouched. The
 * recorder holds no descriptor between records (each record opens, appends
 * and closes its file), so the program's descriptor numbers stay the same.
 * When a record cannot be written whole, recording stops and the phone's
 * log says so once. C with libc and libdl only, so that it builds for the
 * phone's C library as well as the host's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/mmc/ioctl.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

#define CAPTURE_DIR_ENV "PHONECAPTURE_DIR"
#define LOG_TAG "phonecapture"
#define LOG_ERROR 6

/* What is watched: the driver nodes and the boot-mode attribute. */
static const char* const kWatched[] = {
    "/dev/als_ps", "/dev/gsensor", "/dev/msensor",       "/dev/gyroscope",
    "/dev/sar",    "/dev/irtx",    "/dev/misc-sd",       "/dev/block/mmcblk0",
    "/sys/class/BOOT/BOOT/boot/boot_mode",
};
#define WATCHED_COUNT (sizeof kWatched / sizeof kWatched[0])

/* Largest payload kept: an eMMC command's data may be this long. */
#define MAX_DATA_BYTES (512 * 1024)

/* Descriptor -> index + 1 of the watched path it was opened on. */
#define MAX_FDS 4096
static unsigned char watched_fd[MAX_FDS];

static int stopped;                   /* a record failed: nothing more is written */
static __thread int busy;             /* inside the recorder (its own log call) */
static __thread int in_pause;         /* a pause call made from inside another */
static __thread int in_call;          /* inside a watched call: the library's own waits are no pauses */
static int header_pid;                /* the process whose file has its header */
static int no_vm_read;                /* process_vm_readv is missing (emulation) */

static int watched_index(const char* path) {
  if (path == NULL) return -1;
  for (size_t i = 0; i < WATCHED_COUNT; ++i)
    if (strcmp(path, kWatched[i]) == 0) return (int)i;
  return -1;
}

static const char* fd_path(int fd) {
  if (fd < 0 || fd >= MAX_FDS || watched_fd[fd] == 0) return NULL;
  return kWatched[watched_fd[fd] - 1];
}

static const char* capture_dir(void) {
  const char* dir = getenv(CAPTURE_DIR_ENV);
  return dir != NULL && *dir != '\0' ? dir : NULL;
}

static int recording(void) { return !__atomic_load_n(&stopped, __ATOMIC_RELAXED) && !busy && capture_dir() != NULL; }

/* Says once, in the phone's log, why recording stopped. The log call of the
 * phone's log library is used when the program has it, else the library is
 * loaded; without one the program is left alone (its own output must not
 * change). */
static void stop(const char* what, int error) {
  if (__atomic_exchange_n(&stopped, 1, __ATOMIC_RELAXED)) return;
  int saved = errno;
  busy = 1;
  char text[512];
  snprintf(text, sizeof text, "recording stopped: %s: %s", what, strerror(error));
  typedef int (*log_fn)(int, const char*, const char*);
  log_fn log = (log_fn)dlsym(RTLD_DEFAULT, "__android_log_write");
  if (log == NULL) {
    void* library = dlopen("liblog.so", RTLD_NOW | RTLD_LOCAL);
    if (library != NULL) log = (log_fn)dlsym(library, "__android_log_write");
  }
  if (log != NULL) log(LOG_ERROR, LOG_TAG, text);
  busy = 0;
  errno = saved;
}

/* A growing line of text. */
struct line {
  char* text;
  size_t length;
  size_t capacity;
  int failed;
};

static void reserve(struct line* line, size_t more) {
  if (line->failed || line->length + more + 1 <= line->capacity) return;
  size_t capacity = line->capacity ? line->capacity : 256;
  while (capacity < line->length + more + 1) capacity *= 2;
  char* text = realloc(line->text, capacity);
  if (text == NULL) {
    line->failed = 1;
    return;
  }
  line->text = text;
  line->capacity = capacity;
}

static void add(struct line* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void add(struct line* line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char piece[512];
  int n = vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n < 0 || (size_t)n >= sizeof piece) {
    line->failed = 1;
    return;
  }
  reserve(line, (size_t)n);
  if (line->failed) return;
  memcpy(line->text + line->length, piece, (size_t)n + 1);
  line->length += (size_t)n;
}

/* " <n> <hex>", or " 0 -" for no bytes. */
static void add_bytes(struct line* line, const unsigned char* bytes, size_t count) {
  if (count == 0) {
    add(line, " 0 -");
    return;
  }
  add(line, " %zu ", count);
  reserve(line, 2 * count);
  if (line->failed) return;
  static const char digits[] = "0123456789abcdef";
  char* to = line->text + line->length;
  for (size_t i = 0; i < count; ++i) {
    *to++ = digits[bytes[i] >> 4];
    *to++ = digits[bytes[i] & 15];
  }
  *to = '\0';
  line->length += 2 * count;
}

static void start_line(struct line* line, const char* kind) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  add(line, "%lld %s", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, kind);
}

/* The program's name for the file's header: no blanks, never empty. */
static void program_name(char* name, size_t size) {
  char path[512];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  const char* base = strrchr(path, '/') != NULL ? strrchr(path, '/') + 1 : path;
  if (*base == '\0') base = "-";
  /* Cut to the header's room; a long name is still the program's. */
  size_t i = 0;
  for (; base[i] != '\0' && i + 1 < size; ++i) name[i] = base[i] <= ' ' || base[i] == 0x7f ? '_' : base[i];
  name[i] = '\0';
}

/* Appends the line, whole, to <dir>/<pid>.capture, its header first when
 * this process has not written one yet. A record that cannot be written
 * whole is taken back and recording stops. */
static void emit(struct line* line) {
  const char* dir = capture_dir();
  if (line->failed || dir == NULL) {
    if (line->failed) stop("a record did not fit in memory", ENOMEM);
    free(line->text);
    return;
  }
  if (line->length > 0) add(line, "\n");
  int pid = (int)getpid();
  if (line->length == 0 && header_pid == pid) return;
  char path[4096];
  int saved = errno;
  if (snprintf(path, sizeof path, "%s/%d.capture", dir, pid) >= (int)sizeof path) {
    stop("the capture directory's name is too long", ENAMETOOLONG);
    free(line->text);
    return;
  }
  struct line whole = {0};
  if (header_pid != pid) {
    char name[256];
    program_name(name, sizeof name);
    add(&whole, "phonecapture 1 %d %s\n", pid, name);
  }
  reserve(&whole, line->length);
  if (!whole.failed && !line->failed && line->length > 0) {
    memcpy(whole.text + whole.length, line->text, line->length + 1);
    whole.length += line->length;
  }
  free(line->text);
  if (whole.failed || line->failed) {
    free(whole.text);
    stop("a record did not fit in memory", ENOMEM);
    errno = saved;
    return;
  }
  /* System calls of its own: neither the program's preloads nor this one
   * see the recorder's file. */
  long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    int error = errno;
    free(whole.text);
    stop(path, error);
    errno = saved;
    return;
  }
  struct stat before;
  int have_size = syscall(SYS_fstat, fd, &before) == 0;
  long written = syscall(SYS_write, fd, whole.text, whole.length);
  int error = written < 0 ? errno : ENOSPC;
  if (written != (long)whole.length) {
    if (written > 0 && have_size) syscall(SYS_ftruncate, fd, before.st_size);
    syscall(SYS_close, fd);
    stop(path, error);
  } else {
    syscall(SYS_close, fd);
    header_pid = pid;
  }
  free(whole.text);
  errno = saved;
}

/* Every process started with the recorder has its capture, even one that
 * never reaches a node: its header, written when the library is loaded. */
__attribute__((constructor)) static void start_capture(void) {
  if (!recording()) return;
  struct line none = {0};
  emit(&none);
}

/* Copies up to `count` bytes of the program's memory. A bad address yields
 * fewer bytes instead of a crash; under an emulator without
 * process_vm_readv, the bytes are copied directly (the drivers' callers hand
 * buffers of the sizes copied). */
static size_t copy_memory(unsigned char* to, const void* from, size_t count) {
  if (from == NULL || count == 0) return 0;
  if (!__atomic_load_n(&no_vm_read, __ATOMIC_RELAXED)) {
    struct iovec local = {to, count};
    struct iovec remote = {(void*)from, count};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got >= 0) return (size_t)got;
    if (errno != ENOSYS && errno != EPERM) return 0;
    __atomic_store_n(&no_vm_read, 1, __ATOMIC_RELAXED);
  }
  memcpy(to, from, count);
  return count;
}

/* How many bytes a request really moves through its argument, in and out:
 * the drivers' own sizes where they differ from the number's encoding. */
struct sizes {
  uint32_t number;
  unsigned in;
  unsigned out;
};

static const struct sizes kSizes[] = {
    {0x8418, 4, 0},       /* proximity no-cover start: one word, encoded without */
    {0x40048419, 0, 4},   /* light factor read: encoded as a write, answers a word */
    {0x8440, 0, 0},
    {0x8501, 4, 0},       /* accelerometer power: one word, encoded without */
    {0x80048503, 0, 128}, /* accelerometer text sample */
    {0x400c8507, 0, 12},  /* accelerometer calibration read: encoded as a write */
    {0x8509, 128, 128},   /* accelerometer static calibration: a word, or a text answer */
    {0x80048303, 0, 128}, /* magnetometer text sample */
    {0x8601, 4, 0},       /* gyroscope power */
    {0x80048603, 0, 12},  /* gyroscope sample: declares 4 bytes, fills three words */
    {0x860a, 128, 128},   /* gyroscope static calibration: a text answer */
    {0x800c9103, 0, 24},  /* SAR calibration read: six words */
    {0x9104, 0, 0},       /* SAR calibrate: null argument */
    {4, 112, 112},        /* SD/MMC CID request record */
};

static struct sizes request_sizes(uint32_t number) {
  for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i)
    if (kSizes[i].number == number) return kSizes[i];
  /* Otherwise what the number declares: direction bits 31-30, size 29-16. */
  unsigned direction = number >> 30;
  unsigned size = (number >> 16) & 0x3fff;
  struct sizes sizes = {number, (direction & 1) ? size : 0, (direction & 2) ? size : 0};
  return sizes;
}

/* The data behind a pointer inside the request record: the eMMC command's
 * data and the CID request's buffer. */
static void pointed_data(uint32_t number, const unsigned char* record, size_t record_bytes, const void** data,
                         size_t* in, size_t* out) {
  *data = NULL;
  *in = *out = 0;
  if (number == (uint32_t)MMC_IOC_CMD && record_bytes >= sizeof(struct mmc_ioc_cmd)) {
    struct mmc_ioc_cmd command;
    memcpy(&command, record, sizeof command);
    uint64_t bytes = (uint64_t)command.blksz * command.blocks;
    if (bytes > MAX_DATA_BYTES) bytes = MAX_DATA_BYTES;
    *data = (const void*)(uintptr_t)command.data_ptr;
    if (command.write_flag) *in = (size_t)bytes;
    else *out = (size_t)bytes;
  } else if (number == 4 && record_bytes >= 32) {
    uint32_t count;
    uint64_t address;
    memcpy(&count, record + 16, sizeof count);
    memcpy(&address, record + 24, sizeof address);
    *data = (const void*)(uintptr_t)address;
    *out = count > 512 ? 512 : count;
  }
}

/* ---- opens and closes ---- */

static void opened(const char* path, int flags, int fd, int error) {
  int index = watched_index(path);
  if (index < 0) return;
  if (fd >= 0 && fd < MAX_FDS) watched_fd[fd] = (unsigned char)(index + 1);
  if (!recording()) return;
  struct line line = {0};
  start_line(&line, "open");
  add(&line, " %s %d %d %d", kWatched[index], flags, fd, fd < 0 ? error : 0);
  emit(&line);
}

typedef int (*close_fn)(int);
typedef int (*usleep_fn)(useconds_t);
typedef unsigned int (*sleep_fn)(unsigned int);
typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*open2_fn)(const char*, int);
typedef int (*openat2_fn)(int, const char*, int);

/* open() has a mode argument only when it may create a file. */
static int has_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

#define READ_MODE(flags, mode)   \
  if (has_mode(flags)) {         \
    va_list args;                \
    va_start(args, flags);       \
    mode = va_arg(args, mode_t); \
    va_end(args);                \
  }

/* Every lookup of the next library's call is checked: with none, the call
 * fails with ENOSYS instead of jumping to address zero. */
#define NEXT(type, name)                                     \
  static type next;                                          \
  if (next == NULL) next = (type)dlsym(RTLD_NEXT, name);

#define DEFINE_OPEN(name)                              \
  EXPORT int name(const char* path, int flags, ...) {  \
    mode_t mode = 0;                                   \
    READ_MODE(flags, mode)                             \
    NEXT(open_fn, #name)                               \
    if (next == NULL) {                                \
      errno = ENOSYS;                                  \
      return -1;                                       \
    }                                                  \
    ++in_call;                                         \
    int fd = next(path, flags, mode);                  \
    --in_call;                                         \
    int saved = errno;                                 \
    opened(path, flags, fd, saved);                    \
    errno = saved;                                     \
    return fd;                                         \
  }

#define DEFINE_OPENAT(name)                                     \
  EXPORT int name(int dir, const char* path, int flags, ...) {  \
    mode_t mode = 0;                                            \
    READ_MODE(flags, mode)                                      \
    NEXT(openat_fn, #name)                                      \
    if (next == NULL) {                                         \
      errno = ENOSYS;                                           \
      return -1;                                                \
    }                                                           \
    ++in_call;                                                  \
    int fd = next(dir, path, flags, mode);                      \
    --in_call;                                                  \
    int saved = errno;                                          \
    opened(path, flags, fd, saved);                             \
    errno = saved;                                              \
    return fd;                                                  \
  }

DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

/* What fortified programs call instead of open() (both C libraries). */
EXPORT int __open_2(const char* path, int flags) {
  NEXT(open2_fn, "__open_2")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  int fd = next(path, flags);
  int saved = errno;
  opened(path, flags, fd, saved);
  errno = saved;
  return fd;
}

EXPORT int __openat_2(int dir, const char* path, int flags) {
  NEXT(openat2_fn, "__openat_2")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  int fd = next(dir, path, flags);
  int saved = errno;
  opened(path, flags, fd, saved);
  errno = saved;
  return fd;
}

EXPORT int close(int fd) {
  NEXT(close_fn, "close")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const char* path = fd_path(fd);
  if (path != NULL) watched_fd[fd] = 0;
  ++in_call;
  int result = next(fd);
  int saved = errno;
  --in_call;
  if (path != NULL && recording()) {
    struct line line = {0};
    start_line(&line, "close");
    add(&line, " %s %d %d %d", path, fd, result, result < 0 ? saved : 0);
    emit(&line);
  }
  errno = saved;
  return result;
}

/* ---- requests ---- */

#ifdef __BIONIC__
typedef int request_type;
#else
typedef unsigned long request_type;
#endif
typedef int (*ioctl_fn)(int, request_type, ...);

EXPORT int ioctl(int fd, request_type request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  NEXT(ioctl_fn, "ioctl")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const char* path = fd_path(fd);
  if (path == NULL || !recording()) return next(fd, request, argument);

  const int entry_errno = errno;
  const uint32_t number = (uint32_t)request;
  const struct sizes sizes = request_sizes(number);
  unsigned char* in = sizes.in ? malloc(sizes.in) : NULL;
  unsigned char* out = sizes.out ? malloc(sizes.out) : NULL;
  size_t in_bytes = in != NULL ? copy_memory(in, argument, sizes.in) : 0;
  /* The record as the program handed it tells where its data is. */
  unsigned char record[sizeof(struct mmc_ioc_cmd) > 112 ? sizeof(struct mmc_ioc_cmd) : 112];
  size_t record_bytes = in_bytes < sizeof record ? in_bytes : sizeof record;
  memcpy(record, in, record_bytes);
  const void* data;
  size_t data_in_bytes, data_out_bytes;
  pointed_data(number, record, record_bytes, &data, &data_in_bytes, &data_out_bytes);
  unsigned char* data_in = data_in_bytes ? malloc(data_in_bytes) : NULL;
  if (data_in != NULL) data_in_bytes = copy_memory(data_in, data, data_in_bytes);
  else data_in_bytes = 0;

  errno = entry_errno;
  ++in_call;
  int result = next(fd, request, argument);
  int saved = errno;
  --in_call;

  size_t out_bytes = result >= 0 && out != NULL ? copy_memory(out, argument, sizes.out) : 0;
  unsigned char* data_out = result >= 0 && data_out_bytes ? malloc(data_out_bytes) : NULL;
  if (data_out != NULL) data_out_bytes = copy_memory(data_out, data, data_out_bytes);
  else data_out_bytes = 0;

  struct line line = {0};
  start_line(&line, "ioctl");
  add(&line, " %s %d 0x%x %d %d", path, fd, number, result, result < 0 ? saved : 0);
  add(&line, " in");
  add_bytes(&line, in, in_bytes);
  add(&line, " out");
  add_bytes(&line, out, out_bytes);
  add(&line, " data_in");
  add_bytes(&line, data_in, data_in_bytes);
  add(&line, " data_out");
  add_bytes(&line, data_out, data_out_bytes);
  free(in);
  free(out);
  free(data_in);
  free(data_out);
  emit(&line);
  errno = saved;
  return result;
}

static void record_transfer(const char* kind, int fd, const void* buffer, size_t count, ssize_t result,
                            int error) {
  const char* path = fd_path(fd);
  if (path == NULL || !recording()) return;
  size_t bytes = result > 0 ? (size_t)result : 0;
  if (bytes > MAX_DATA_BYTES) bytes = MAX_DATA_BYTES;
  unsigned char* copy = bytes ? malloc(bytes) : NULL;
  bytes = copy != NULL ? copy_memory(copy, buffer, bytes) : 0;
  struct line line = {0};
  start_line(&line, kind);
  add(&line, " %s %d %zu %zd %d", path, fd, count, result, result < 0 ? error : 0);
  add_bytes(&line, copy, bytes);
  free(copy);
  emit(&line);
}

typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*read_chk_fn)(int, void*, size_t, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);

EXPORT ssize_t read(int fd, void* buffer, size_t count) {
  NEXT(read_fn, "read")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  if (fd_path(fd) == NULL) return next(fd, buffer, count);
  ++in_call;
  ssize_t result = next(fd, buffer, count);
  int saved = errno;
  --in_call;
  record_transfer("read", fd, buffer, count, result, saved);
  errno = saved;
  return result;
}

/* What fortified programs call instead of read(). */
EXPORT ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) {
  NEXT(read_chk_fn, "__read_chk")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  if (fd_path(fd) == NULL) return next(fd, buffer, count, size);
  ++in_call;
  ssize_t result = next(fd, buffer, count, size);
  int saved = errno;
  --in_call;
  record_transfer("read", fd, buffer, count, result, saved);
  errno = saved;
  return result;
}

EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
  NEXT(write_fn, "write")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  if (fd_path(fd) == NULL) return next(fd, buffer, count);
  ++in_call;
  ssize_t result = next(fd, buffer, count);
  int saved = errno;
  --in_call;
  record_transfer("write", fd, buffer, count, result, saved);
  errno = saved;
  return result;
}

/* ---- pauses ---- */

/* Recorded before the pause starts, with the length asked for. A pause the
 * C library makes inside another (sleep through nanosleep) is not a second
 * one. */
static void record_pause(const char* call, long long seconds, long nanoseconds) {
  /* One the C library refuses (EINVAL) is no pause. */
  if (in_pause || in_call || seconds < 0 || nanoseconds < 0 || nanoseconds >= 1000000000L || !recording()) return;
  int saved = errno;
  struct line line = {0};
  start_line(&line, "pause");
  add(&line, " %s %lld.%09ld", call, seconds, nanoseconds);
  emit(&line);
  errno = saved;
}

typedef int (*nanosleep_fn)(const struct timespec*, struct timespec*);
typedef int (*clock_nanosleep_fn)(clockid_t, int, const struct timespec*, struct timespec*);

/* A wait made while a watched call is served (the simulated phone's device
 * emulation waits for its drivers) goes straight to the kernel: the
 * preloads after this one would otherwise take it for the program's, as
 * this library stands between them and the emulation. -1 and errno. */
static int library_wait(const struct timespec* request, struct timespec* remaining) {
  return (int)syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, request, remaining);
}

EXPORT int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (in_call) return library_wait(request, remaining);
  NEXT(nanosleep_fn, "nanosleep")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  if (request != NULL) record_pause("nanosleep", (long long)request->tv_sec, request->tv_nsec);
  ++in_pause;
  int result = next(request, remaining);
  --in_pause;
  return result;
}

EXPORT int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining) {
  if (in_call && !(flags & TIMER_ABSTIME)) {
    int saved = errno;
    int error = library_wait(request, remaining) == 0 ? 0 : errno;
    errno = saved;
    return error;
  }
  NEXT(clock_nanosleep_fn, "clock_nanosleep")
  if (next == NULL) return ENOSYS;
  /* A wait until a moment is no pause of a length. */
  if (request != NULL && !(flags & TIMER_ABSTIME))
    record_pause("clock_nanosleep", (long long)request->tv_sec, request->tv_nsec);
  ++in_pause;
  int result = next(clock, flags, request, remaining);
  --in_pause;
  return result;
}

EXPORT int usleep(useconds_t microseconds) {
  if (in_call) {
    struct timespec request = {(time_t)(microseconds / 1000000), (long)(microseconds % 1000000) * 1000};
    return library_wait(&request, NULL);
  }
  NEXT(usleep_fn, "usleep")
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  record_pause("usleep", (long long)(microseconds / 1000000), (long)(microseconds % 1000000) * 1000);
  ++in_pause;
  int result = next(microseconds);
  --in_pause;
  return result;
}

EXPORT unsigned int sleep(unsigned int seconds) {
  if (in_call) {
    struct timespec request = {(time_t)seconds, 0}, remaining = {0, 0};
    return library_wait(&request, &remaining) == 0 ? 0 : (unsigned int)remaining.tv_sec;
  }
  NEXT(sleep_fn, "sleep")
  if (next == NULL) return seconds;
  record_pause("sleep", (long long)seconds, 0);
  ++in_pause;
  unsigned int result = next(seconds);
  --in_pause;
  return result;
}
