/* Opens a socket on the phone, in the phone's own network and mount
 * namespaces, and hands it to whoever started it: the descriptor travels
 * over standard output (a Unix socket) beside one NUL byte.
 *   phone_socket connect|listen ADDRESS
 * ADDRESS: tcp:PORT (the phone's loopback), localabstract:NAME,
 * localreserved:NAME (/dev/socket/NAME), localfilesystem:PATH.
 * On failure it says why on standard output instead and ends with status 1. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static int fail(const char* what, int error) {
  dprintf(1, "%s: %s", what, strerror(error));
  return 1;
}

static int starts(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

/* Fills `address` (and `size`, `family`) for ADDRESS `target`; 0, or the
 * errno that says why it is none. */
static int parse_address(const char* target, struct sockaddr_storage* address, socklen_t* size, int* family) {
  memset(address, 0, sizeof *address);
  if (starts(target, "tcp:")) {
    char* end = NULL;
    long port = strtol(target + 4, &end, 10);
    if (target[4] == '\0' || *end != '\0' || port < 0 || port > 65535) return EINVAL;
    struct sockaddr_in* in = (struct sockaddr_in*)address;
    in->sin_family = AF_INET;
    in->sin_port = htons((uint16_t)port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    *size = sizeof *in;
    *family = AF_INET;
    return 0;
  }
  struct sockaddr_un* un = (struct sockaddr_un*)address;
  un->sun_family = AF_UNIX;
  *family = AF_UNIX;
  const char* name;
  char path[sizeof un->sun_path];
  size_t offset = 0;
  if (starts(target, "localabstract:")) {
    name = target + strlen("localabstract:");
    offset = 1; /* the abstract namespace: a leading NUL */
  } else if (starts(target, "localreserved:")) {
    snprintf(path, sizeof path, "/dev/socket/%s", target + strlen("localreserved:"));
    name = path;
  } else if (starts(target, "localfilesystem:")) {
    name = target + strlen("localfilesystem:");
  } else {
    return EPROTONOSUPPORT;
  }
  size_t length = strlen(name);
  if (length == 0 || offset + length > sizeof un->sun_path) return ENAMETOOLONG;
  memcpy(un->sun_path + offset, name, length);
  *size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + offset + length);
  return 0;
}

/* Sends `fd` over standard output beside one NUL byte; 0, or -1 with errno. */
static int hand_over(int fd) {
  char byte = 0;
  struct iovec part = {&byte, 1};
  char control[CMSG_SPACE(sizeof(int))];
  memset(control, 0, sizeof control);
  struct msghdr message = {0};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  struct cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  return sendmsg(1, &message, MSG_NOSIGNAL) == 1 ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "connect") != 0 && strcmp(argv[1], "listen") != 0)) {
    dprintf(2, "usage: phone_socket connect|listen ADDRESS\n");
    return 2;
  }
  int listening = strcmp(argv[1], "listen") == 0;
  const char* target = argv[2];
  struct sockaddr_storage address;
  socklen_t size;
  int family;
  int error = parse_address(target, &address, &size, &family);
  if (error != 0) return fail(target, error);
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(target, errno);
  if (listening) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, (struct sockaddr*)&address, size) != 0 || listen(fd, 16) != 0) return fail(target, errno);
  } else if (connect(fd, (struct sockaddr*)&address, size) != 0) {
    return fail(target, errno);
  }
  if (hand_over(fd) != 0) return fail("handing the socket over", errno);
  return 0;
}
