#pragma once
// The phone's files as the file service sees them: the phone's own trees
// (/data, /vendor, /mnt) in its state directory, writable; its /system/bin
// and the rest of the host's root, as its sandbox shows them, to read only.
// Symbolic links are followed the way the phone would follow them, so no
// path, "..", or link leads out of what the phone's sandbox shows.
#include <string>

namespace sim::adb {

struct PhoneFile {
  std::string phone;  // the phone's path, links resolved
  std::string host;   // where it is on the host ("" for a path the phone has nothing at)
  bool writable = false;
};

// Resolves `path` on the phone in `state_dir`; `follow_last`: a link as the
// last part is followed too. Returns 0, or an errno (ELOOP, ENAMETOOLONG,
// EINVAL for a NUL byte in the path).
int ResolvePhonePath(const std::string& state_dir, const std::string& path, bool follow_last, PhoneFile* file);

}  // namespace sim::adb
