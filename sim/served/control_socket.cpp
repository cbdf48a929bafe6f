#include "control_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <stdexcept>

namespace sim {
namespace {

// sockaddr_un holds 107 bytes of path: a longer one is reached through the
// descriptor of its folder, which must stay open while it is used.
struct Address {
  sockaddr_un address = {};
  UniqueFd folder;
  bool fits = true;
};

Address AddressOf(const std::string& path) {
  Address result;
  result.address.sun_family = AF_UNIX;
  std::string name = path;
  if (path.size() >= sizeof result.address.sun_path) {
    size_t slash = path.rfind('/');
    result.folder.Reset(open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    name = "/proc/self/fd/" + std::to_string(result.folder.get()) + path.substr(slash);
    if (!result.folder.valid() || name.size() >= sizeof result.address.sun_path) result.fits = false;
  }
  memcpy(result.address.sun_path, name.c_str(), name.size() + 1 <= sizeof result.address.sun_path ? name.size() + 1 : 0);
  return result;
}

}  // namespace

UniqueFd ListenOn(const std::string& path) {
  Address where = AddressOf(path);
  if (!where.fits) throw std::runtime_error("cannot reach " + path);
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw std::runtime_error(std::string("socket: ") + strerror(errno));
  // Only a process that holds the state's lock gets here: a socket file
  // left at `path` is a dead server's.
  unlink(where.address.sun_path);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&where.address), sizeof where.address) != 0 ||
      chmod(where.address.sun_path, 0600) != 0 || listen(fd.get(), 128) != 0)
    throw std::runtime_error("cannot listen at " + path + ": " + strerror(errno));
  return fd;
}

UniqueFd ConnectTo(const std::string& path) {
  Address where = AddressOf(path);
  if (!where.fits) return UniqueFd();
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  int result;
  do {
    result = connect(fd.get(), reinterpret_cast<sockaddr*>(&where.address), sizeof where.address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) fd.Reset();
  return fd;
}

bool PeerTrusted(int socket, uid_t* uid) {
  ucred peer = {};
  socklen_t size = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  *uid = peer.uid;
  return peer.uid == geteuid() || peer.uid == 0;
}

}  // namespace sim
