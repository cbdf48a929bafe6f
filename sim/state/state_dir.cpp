#include "state/state_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/phone_users.h"
#include "state/state_lock.h"
#include "sim/phone.h"
#include "sim/refused_state.h"
#include "state/state_files.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

enum class Kind { kMissing, kEmpty, kPhone, kOther };

Kind KindOf(const std::string& dir) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(dir, error);
  if (status.type() == fs::file_type::not_found) return Kind::kMissing;
  if (!fs::is_directory(fs::status(dir, error))) return Kind::kOther;
  if (fs::exists(fs::path(dir) / kStateMarkerFile, error)) return Kind::kPhone;
  return fs::is_empty(dir, error) && !error ? Kind::kEmpty : Kind::kOther;
}

[[noreturn]] void Refuse(const std::string& dir, const char* action) {
  throw RefusedState("refusing to " + std::string(action) + " " + dir +
                           ": it is not a simulated phone's state directory (no " + kStateMarkerFile +
                           " file) and not empty; left untouched");
}

// The user's list of phone states: one file per state, named by a hash of
// its path, holding the path. Only a folder of the user's own, closed to
// others, is trusted.
std::string RegistryDir() { return "/var/tmp/phonesim-states-" + std::to_string(geteuid()); }

bool RegistryTrusted(const std::string& dir) {
  struct stat info;
  return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

bool IsPushLeftover(const std::string& name) {
  // ".NAME.adb-" and six characters of mkstemp's.
  size_t tag = name.rfind(".adb-");
  return name.size() > 12 && name[0] == '.' && tag != std::string::npos && tag > 1 && tag + 11 == name.size();
}

}  // namespace

void RememberPhoneState(const std::string& dir) {
  // Every state, wherever it is: the sandbox decides which its own /tmp
  // hides already (sandbox.cpp).
  std::string control = dir + "/" + kControlDir;
  if (mkdir(control.c_str(), 0700) != 0 && errno != EEXIST) return;
  if (mkdir((control + "/" + kEmptyDir).c_str(), 0700) != 0 && errno != EEXIST) return;
  std::string registry = RegistryDir();
  if (mkdir(registry.c_str(), 0700) != 0 && errno != EEXIST) return;
  if (!RegistryTrusted(registry)) return;
  uint64_t hash = 14695981039346656037ull;
  for (char c : dir) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[32];
  snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(hash));
  std::string entry = registry + name;
  struct stat info;
  if (stat(entry.c_str(), &info) == 0) return;
  std::string error;
  WriteWholeFile(entry, dir + "\n", &error);
}

std::vector<std::string> RememberedPhoneStates() {
  std::vector<std::string> states;
  std::string registry = RegistryDir();
  if (!RegistryTrusted(registry)) return states;
  std::error_code error;
  for (fs::directory_iterator it(registry, error), end; !error && it != end; it.increment(error)) {
    std::ifstream file(it->path());
    std::string dir;
    if (!std::getline(file, dir) || dir.empty() || dir[0] != '/') continue;
    std::error_code missing;
    if (fs::exists(fs::path(dir) / kStateMarkerFile, missing)) states.push_back(dir);
    else fs::remove(it->path(), missing);  // a phone no more
  }
  return states;
}

void RemoveOverlays(const std::string& dir) {
  fs::path overlays = fs::path(dir) / kOverlayDir;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(overlays, error))) return;
  // Folders first made readable, then gone (links are not followed).
  std::vector<fs::path> folders = {overlays};
  while (!folders.empty()) {
    fs::path folder = folders.back();
    folders.pop_back();
    chmod(folder.c_str(), 0700);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code ignored;
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) folders.push_back(it->path());
    }
  }
  fs::remove_all(overlays, error);
}

void RemovePushLeftovers(const std::string& dir) {
  for (const char* tree : {PHONE_DATA_DIR, PHONE_VENDOR_DIR, PHONE_MNT_DIR}) {
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (fs::recursive_directory_iterator it(fs::path(dir) / tree, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code ignored;
      if (it->is_regular_file(ignored) && IsPushLeftover(it->path().filename().string()))
        leftovers.push_back(it->path());
    }
    for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
  }
}

void AdoptStateDir(const std::string& dir) {
  Kind kind = KindOf(dir);
  if (kind == Kind::kPhone) return;
  if (kind == Kind::kOther) Refuse(dir, "use");
  // Only its owner may pass: what the phone's programs leave there (a
  // setuid file, say; the phone's trees are nosuid only on the phone) is
  // never another local user's to run.
  std::error_code made;
  fs::create_directories(dir, made);
  chmod(dir.c_str(), 0700);
  std::string error;
  if (!WriteWholeFile(dir + "/" + kStateMarkerFile,
                      "The state of a simulated phone; phonesim reset removes this directory.\n", &error))
    throw std::runtime_error(error);
}

bool HoldsPhone(const std::string& dir, const char* action) {
  Kind kind = KindOf(dir);
  if (kind == Kind::kOther) Refuse(dir, action);
  return kind == Kind::kPhone;
}

void RemovePhoneState(const std::string& dir) {
  Kind kind = KindOf(dir);
  if (kind == Kind::kMissing) return;
  if (kind == Kind::kOther) Refuse(dir, "remove");
  std::unique_ptr<StateLock> lock;
  if (kind == Kind::kPhone) lock = StateLock::TakeForRun(dir);
  RemoveOverlays(dir);
  // Files of the phone's own users (uid 2000's) included. The phone's trees
  // go first, the marker and the control folder last: a sandbox starting
  // meanwhile shows control/empty in this state's place, and would fail
  // if the state went from under that bind, so that the state stands
  // until the moment it goes whole.
  std::vector<fs::path> trees;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name != kControlDir && name != kStateMarkerFile) trees.push_back(it->path());
  }
  std::string problem;
  for (const fs::path& tree : trees)
    if (!RemovePhoneTree(tree.string(), &problem)) throw std::runtime_error(problem);
  if (!RemovePhoneTree(dir, &problem)) throw std::runtime_error(problem);
}

}  // namespace sim
