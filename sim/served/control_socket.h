#pragma once
// The served phone's socket in its state directory: SOCK_SEQPACKET, so one
// packet is one control message; owner-only; each side checks who the
// other is.
#include <sys/types.h>

#include <string>

#include "base/unique_fd.h"

namespace sim {

// Listens at `path` (a stale socket there is replaced), readable and
// writable by its owner only.
UniqueFd ListenOn(const std::string& path);
// A connection to `path`; an invalid descriptor when nobody listens there.
UniqueFd ConnectTo(const std::string& path);
// Whether the process at the other end is this user's or root's; its uid
// in `uid`.
bool PeerTrusted(int socket, uid_t* uid);

}  // namespace sim
