#pragma once
// The phone's users: root (the caller on the host) and the phone's own
// users (system 1000, shell 2000, ...), which a user namespace of the
// phone's maps to a subordinate range of host ids that own nothing else.
#include <string>
#include <vector>

namespace sim {

inline constexpr unsigned kShellUid = 2000;
// The phone's uids and gids from 1 to this are mapped (the ids of its
// system users; apps start at 10000 and are not).
inline constexpr unsigned kPhoneIds = 9999;
// A root caller without a range of its own in /etc/subuid, /etc/subgid:
// phone id N is host id kRootRangeBase + N.
inline constexpr unsigned kRootRangeBase = 0x70000000u;

// A user namespace for the phone: phone 0 is the caller, phone 1 to
// kPhoneIds the caller's subordinate range (root: kRootRangeBase + N when
// it has none), with no further user namespace allowed inside it. Returns
// its descriptor (/proc/PID/ns/user, close-on-exec), or -1 with `problem`
// saying what the host lacks.
int MakePhoneUserNamespace(std::string* problem);

// Whether phones that need their shell user can be served by this caller
// (root, or newuidmap and newgidmap with a range of the caller's); when
// not, `problem` says what to set up.
bool CanMapPhoneUsers(std::string* problem);

// Removes `path` and everything under it. Files the phone's users left
// (owned by the subordinate range) are removed through the phone's user
// namespace when the caller alone may not. False with `problem` when
// something remains.
bool RemovePhoneTree(const std::string& path, std::string* problem);

}  // namespace sim
