/* The served phone's launcher: runs inside the phone's sandbox for the
 * phone's whole life, as the sandbox's first process, and starts each command
 * the server sends, as a phone's shell service does. Small and
 * single-threaded, so that starting a command costs one vfork and one exec.
 * When the server goes (its end of the socket closes), every command is
 * killed and the launcher ends, and with it the sandbox.
 *
 * In a sandbox with the phone's users it starts as root with the few
 * capabilities it needs to make their folders (its arguments,
 * "UID:GID:MODE:PATH", as a phone's init does) and to start a command as
 * one of them; every command gets none, root's included. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/capabilities.h"
#include "launcher_protocol.h"

struct command {
  uint32_t id;
  pid_t pid;
};

static struct command* commands;
static size_t command_count, command_room;

static void send_header(uint32_t kind, uint32_t id, uint32_t value) {
  struct launch_header header = {kind, id, value, 0, 0, 0};
  /* A lost server is seen on the next read. */
  while (send(LAUNCH_CONTROL_FD, &header, sizeof header, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

static void remember(uint32_t id, pid_t pid) {
  if (command_count == command_room) {
    size_t room = command_room ? command_room * 2 : 16;
    struct command* more = realloc(commands, room * sizeof *more);
    if (more == NULL) {
      kill(-pid, SIGKILL);
      send_header(LAUNCH_EXIT, id, 128 + SIGKILL);
      return;
    }
    commands = more;
    command_room = room;
  }
  commands[command_count].id = id;
  commands[command_count].pid = pid;
  ++command_count;
}

static void kill_all(int signal_number) {
  for (size_t i = 0; i < command_count; ++i) kill(-commands[i].pid, signal_number);
}

/* A name the server did not find: looked up on the command's own PATH, as
 * the sandbox sees the file system. Returns the errno to report. */
static int exec_on_path(const char* program, char* const* argv, char* const* env) {
  const char* path = "/usr/bin:/bin";
  for (char* const* entry = env; *entry != NULL; ++entry)
    if (strncmp(*entry, "PATH=", 5) == 0) path = *entry + 5;
  int error = ENOENT;
  while (*path != '\0') {
    const char* end = strchrnul(path, ':');
    char candidate[4096];
    int length = snprintf(candidate, sizeof candidate, "%.*s/%s", (int)(end - path), path, program);
    if (length > 0 && (size_t)length < sizeof candidate) {
      execve(candidate, argv, env);
      if (errno != ENOENT && errno != ENOTDIR) error = errno;
    }
    path = *end == ':' ? end + 1 : end;
  }
  return error;
}

#define SHELL_UID 2000u

/* The shell user's supplementary groups, as a phone's adbd gives them:
 * input, log, adb, sdcard_rw, sdcard_r, inet, net_bw_stats, readproc. */
static const gid_t shell_groups[] = {1004, 1007, 1011, 1015, 1028, 3003, 3006, 3009};

/* Becomes `uid` (its gid the same, as the phone's ids are) with no
 * capability and none to gain: the ids, then the sets cleared. The bounding
 * set is the launcher's, emptied before the first command. 0, or -1 with
 * errno. */
static int take_identity(uint32_t uid) {
  if (uid != 0) {
    size_t group_count = uid == SHELL_UID ? sizeof shell_groups / sizeof *shell_groups : 0;
    if (setgroups(group_count, shell_groups) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
      return -1;
  }
  caps_clear_ambient();
  return caps_set(0);
}

/* "UID:GID:MODE:PATH": the folder made if missing, then given its mode and
 * owner, as a phone's init gives its folders theirs at boot. */
static void make_folder(const char* words) {
  unsigned uid, gid, mode;
  int used = 0;
  if (sscanf(words, "%u:%u:%o:%n", &uid, &gid, &mode, &used) != 3 || used == 0 || words[used] != '/') {
    dprintf(2, "phonesim: launcher: not UID:GID:MODE:PATH: %s\n", words);
    return;
  }
  const char* path = words + used;
  if (mkdir(path, mode & 07777) != 0 && errno != EEXIST)
    dprintf(2, "phonesim: cannot make %s: %s\n", path, strerror(errno));
  /* The mode first: a set-group-id bit set after the group changed would
   * be dropped (the launcher is not in that group). */
  if (chmod(path, mode & 07777) != 0 || lchown(path, uid, gid) != 0)
    dprintf(2, "phonesim: cannot give %s to %u:%u: %s\n", path, uid, gid, strerror(errno));
}

/* In the new process: its own session, the given streams, no signal
 * blocked (every disposition is the default already, see main), then the
 * program. */
static void become(const struct launch_header* header, char* const* words, const int* fds) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, NULL);
  setsid();
  for (int i = 0; i < 3; ++i) dup2(fds[i], i);
  if (header->flags & LAUNCH_TTY) ioctl(0, TIOCSCTTY, 0);
  close_range(3, ~0u, 0);
  if (take_identity(header->value) != 0) {
    dprintf(2, "phonesim: cannot run as uid %u: %s\n", header->value, strerror(errno));
    _exit(126);
  }
  const char* directory = words[0];
  const char* program = words[1];
  if (chdir(directory) != 0) {
    dprintf(2, "phonesim: cannot enter %s: %s\n", directory, strerror(errno));
    _exit(126);
  }
  char* const* argv = words + 2;
  char* const* env = words + 3 + header->argc;
  execve(program, argv, env);
  int error = errno;
  if (error == ENOENT && strchr(program, '/') == NULL) error = exec_on_path(program, argv, env);
  dprintf(2, "phonesim: cannot run %s: %s\n", program, strerror(error));
  _exit(error == ENOENT ? 127 : 126);
}

/* words: directory, program, arguments, NULL, environment, NULL. */
static char** split_words(char* text, size_t length, const struct launch_header* header) {
  size_t want = 2 + header->argc + header->envc;
  char** words = calloc(want + 2, sizeof *words);
  if (words == NULL) return NULL;
  size_t at = 0, slot = 0;
  for (size_t n = 0; n < want; ++n) {
    char* end = at < length ? memchr(text + at, '\0', length - at) : NULL;
    if (end == NULL) {
      free(words);
      return NULL;
    }
    words[slot++] = text + at;
    if (n == 1 + header->argc) words[slot++] = NULL; /* after the arguments */
    at = (size_t)(end - text) + 1;
  }
  words[slot] = NULL;
  return words;
}

static void start(const struct launch_header* header, char* text, size_t length, const int* fds) {
  char** words = header->argc > 0 ? split_words(text, length, header) : NULL;
  if (words == NULL) {
    send_header(LAUNCH_EXIT, header->id, 127);
    return;
  }
  /* The child borrows the launcher's memory until its exec: nothing to
   * copy, and the launcher waits the few system calls until then. */
  pid_t pid = vfork();
  if (pid == 0) become(header, words, fds);
  free(words);
  if (pid < 0) {
    dprintf(fds[2], "phonesim: cannot start a process: %s\n", strerror(errno));
    send_header(LAUNCH_EXIT, header->id, 126);
    return;
  }
  remember(header->id, pid);
}

static void deliver(uint32_t id, int signal_number) {
  for (size_t i = 0; i < command_count; ++i)
    if (commands[i].id == id) kill(-commands[i].pid, signal_number);
}

static void reap(void) {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (size_t i = 0; i < command_count; ++i) {
      if (commands[i].pid != pid) continue;
      uint32_t code = WIFEXITED(status) ? (uint32_t)WEXITSTATUS(status) : 128u + (uint32_t)WTERMSIG(status);
      send_header(LAUNCH_EXIT, commands[i].id, code);
      commands[i] = commands[--command_count];
      break;
    }
  }
}

/* One packet from the server; 0 when the server is gone. */
static int receive(char* buffer) {
  struct iovec data = {buffer, LAUNCH_MAX_BYTES};
  union {
    struct cmsghdr align;
    char bytes[CMSG_SPACE(sizeof(int) * 3)];
  } control;
  struct msghdr message = {0};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.bytes;
  message.msg_controllen = sizeof control.bytes;
  ssize_t got = recvmsg(LAUNCH_CONTROL_FD, &message, MSG_CMSG_CLOEXEC);
  if (got < 0) return errno == EINTR;
  if (got == 0) return 0;
  int fds[3] = {-1, -1, -1};
  size_t fd_count = 0;
  struct cmsghdr* c = CMSG_FIRSTHDR(&message);
  if (c != NULL && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
    fd_count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    memcpy(fds, CMSG_DATA(c), sizeof(int) * (fd_count < 3 ? fd_count : 3));
  }
  struct launch_header header;
  if ((size_t)got >= sizeof header && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
    memcpy(&header, buffer, sizeof header);
    if (header.kind == LAUNCH_START && fd_count == 3)
      start(&header, buffer + sizeof header, (size_t)got - sizeof header, fds);
    else if (header.kind == LAUNCH_START)
      send_header(LAUNCH_EXIT, header.id, 127);
    else if (header.kind == LAUNCH_SIGNAL && header.value > 0 && header.value < (uint32_t)NSIG)
      deliver(header.id, (int)header.value);
  }
  for (size_t i = 0; i < fd_count && i < 3; ++i) close(fds[i]);
  return 1;
}

int main(int argc, char** argv) {
  /* Streams 0-2 stay taken, so received descriptors never land on them. */
  for (int fd = 0; fd < 3; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) return 1;
  for (int i = 1; i < argc; ++i) make_folder(argv[i]);
  /* What is left is what starting a command as someone, and signalling
   * it, takes. */
  if (argc > 1 &&
      caps_set((1u << CAP_SETUID) | (1u << CAP_SETGID) | (1u << CAP_SETPCAP) | (1u << CAP_KILL)) != 0)
    return 1;
  /* Once for every command: none can gain a capability by its exec, and
   * each starts with every signal's default disposition (an ignored one
   * would survive its exec). */
  if (caps_limit_bounding(0) != 0) {
    dprintf(2, "phonesim: launcher: cannot empty the bounding set: %s\n", strerror(errno));
    return 1;
  }
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  fcntl(LAUNCH_CONTROL_FD, F_SETFD, FD_CLOEXEC);
  close_range(LAUNCH_CONTROL_FD + 1, ~0u, 0);
  sigset_t children;
  sigemptyset(&children);
  sigaddset(&children, SIGCHLD);
  sigprocmask(SIG_BLOCK, &children, NULL);
  int child_events = signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
  char* buffer = malloc(LAUNCH_MAX_BYTES);
  if (child_events < 0 || buffer == NULL) return 1;
  send_header(LAUNCH_READY, 0, 0);
  for (;;) {
    struct pollfd watch[2] = {{LAUNCH_CONTROL_FD, POLLIN, 0}, {child_events, POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) continue;
    if (watch[1].revents & POLLIN) {
      struct signalfd_siginfo info;
      while (read(child_events, &info, sizeof info) == (ssize_t)sizeof info) {
      }
      reap();
    }
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!receive(buffer)) break;
    }
  }
  kill_all(SIGKILL);
  return 0;
}
