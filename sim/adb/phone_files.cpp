/*
 * Walks a phone path part by part, as the phone's kernel would, and places each prefix on the
 * host. /data, /vendor and /mnt go to the state directory and /system/bin to the build directory.
 * The rest of /system gets an empty host, and any other path stays the same. When a prefix's host
 * file is a symbolic link, its target's parts are pushed onto the walk, so links resolve in phone
 * terms before the final path is placed.
 */
#include "phone_files.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "sim/phone.h"
#include "wire.h"

namespace sim::adb {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

struct Tree {
  const char* phone;
  bool own;       // in the state directory (else: the build's or the host's)
  bool writable;
};

// The phone's trees of its own; the sandbox binds the same folders.
const Tree kTrees[] = {
    {"/data", true, true},
    {"/vendor", true, true},
    {"/mnt", true, true},
    {"/system/bin", false, false},
    {"/system", false, false},
};

// The match must end at a slash, so "/datax" is not under "/data".
bool Under(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// `phone` is normal (NormalPhonePath).
PhoneFile Place(const std::string& state_dir, const std::string& phone) {
  PhoneFile file;
  file.phone = phone;
  // The first tree that matches wins, so /system/bin is listed before /system.
  for (const Tree& tree : kTrees) {
    if (!Under(phone, tree.phone)) continue;
    file.writable = tree.writable;
    std::string rest = phone.substr(std::string(tree.phone).size());
    // A /system path outside bin keeps an empty host.
    if (tree.own) file.host = state_dir + tree.phone + rest;
    else if (std::string(tree.phone) == "/system/bin") file.host = BuildDir() + "/system/bin" + rest;
    // Else: the phone's /system holds only bin.
    return file;
  }
  file.host = phone;
  return file;
}

// Empty parts are dropped: "//a/b/" gives a and b, and "" gives none.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", so ".." never climbs above the root.
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

int ResolvePhonePath(const std::string& state_dir, const std::string& path, bool follow_last, PhoneFile* file) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  // Parts still to walk, the next last.
  std::vector<std::string> todo = Parts(path);
  std::reverse(todo.begin(), todo.end());
  std::string current = "/";
  int links = 0;
  while (!todo.empty()) {
    std::string part = todo.back();
    todo.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      current = Parent(current);
      continue;
    }
    std::string next = current == "/" ? "/" + part : current + "/" + part;
    // Without follow_last, a link as the last part is returned itself, not its target.
    if (todo.empty() && !follow_last) {
      current = next;
      break;
    }
    PhoneFile place = Place(state_dir, next);
    struct stat info;
    // Parts with nothing on the host, or that are not links, just extend the path.
    if (!place.host.empty() && lstat(place.host.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return ELOOP;
      char target[PATH_MAX];
      ssize_t length = readlink(place.host.c_str(), target, sizeof target - 1);
      if (length <= 0) return EIO;
      std::string link(target, static_cast<size_t>(length));
      std::vector<std::string> more = Parts(link);
      for (auto it = more.rbegin(); it != more.rend(); ++it) todo.push_back(*it);
      // A relative target resolves from current, the link's own folder, since next was not taken.
      if (link[0] == '/') current.resize(1);  // "/"
      continue;
    }
    current = next;
  }
  *file = Place(state_dir, NormalPhonePath(current));
  return 0;
}

}  // namespace sim::adb
