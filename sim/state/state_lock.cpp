#include "state/state_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "sim/refused_state.h"

namespace sim {
namespace {

constexpr size_t kRecordBytes = 24;  // "<pid> serve|run", padded: written in one piece

bool SameFile(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

bool WriteRecord(int fd, StateRole role) {
  char record[kRecordBytes + 1];
  snprintf(record, sizeof record, "%-10d %-11s\n", static_cast<int>(getpid()),
           role == StateRole::kServe ? "serve" : "run");
  return pwrite(fd, record, kRecordBytes, 0) == static_cast<ssize_t>(kRecordBytes);
}

StateHolder ReadRecord(int fd) {
  char record[kRecordBytes + 1] = {};
  StateHolder holder;
  if (pread(fd, record, kRecordBytes, 0) != static_cast<ssize_t>(kRecordBytes)) return holder;
  char role[16] = {};
  if (sscanf(record, "%d %15s", &holder.pid, role) != 2 || holder.pid <= 0) return holder;
  holder.role = strcmp(role, "serve") == 0 ? StateRole::kServe : StateRole::kRun;
  holder.known = strcmp(role, "serve") == 0 || strcmp(role, "run") == 0;
  return holder;
}

flock WholeFile(short type) {
  flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  return range;
}

}  // namespace

std::string ControlPath(const std::string& state_dir, const char* name) {
  return state_dir + "/" + kControlDir + "/" + name;
}

void MakeControlDir(const std::string& state_dir) {
  std::string dir = state_dir + "/" + kControlDir;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + dir + ": " + strerror(errno));
  struct stat info;
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    throw std::runtime_error(dir + " is not a folder of this user's");
  if ((info.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
    throw std::runtime_error("cannot make " + dir + " private: " + strerror(errno));
}

void RefuseOtherUsersState(const std::string& state_dir, const char* action) {
  struct stat info;
  if (stat(state_dir.c_str(), &info) != 0) return;  // a new phone: this user's
  if (info.st_uid != geteuid())
    throw RefusedState("refusing to " + std::string(action) + " " + state_dir + ": it belongs to user " +
                             std::to_string(info.st_uid) + ", not to user " + std::to_string(geteuid()));
}

std::unique_ptr<StateLock> StateLock::TryTake(const std::string& state_dir, StateRole role) {
  MakeControlDir(state_dir);
  std::string path = ControlPath(state_dir, kLockFile);
  // A reset may remove the file between our open and our lock: then the
  // lock we got is on a file nobody else will open, and we try again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) throw std::runtime_error("cannot open " + path + ": " + strerror(errno));
    flock range = WholeFile(F_WRLCK);
    if (fcntl(fd.get(), F_OFD_SETLK, &range) != 0) return nullptr;
    if (SameFile(fd.get(), path)) {
      if (WriteRecord(fd.get(), role)) return std::unique_ptr<StateLock>(new StateLock(std::move(fd)));
      throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
    }
  }
  throw std::runtime_error("cannot keep hold of " + path);
}

std::unique_ptr<StateLock> StateLock::TakeForRun(const std::string& state_dir) {
  for (;;) {
    if (auto lock = TryTake(state_dir, StateRole::kRun)) return lock;
    std::optional<StateHolder> holder = LockHolder(state_dir);
    if (holder && holder->known && holder->role == StateRole::kServe)
      throw RefusedState("the phone in " + state_dir + " is served by process " + std::to_string(holder->pid) +
                               ": send commands to it (phonesim, sim::ServedPhone) or stop it (phonesim stop)");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

StateLock::~StateLock() = default;

std::optional<StateHolder> LockHolder(const std::string& state_dir) {
  UniqueFd fd(open(ControlPath(state_dir, kLockFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  flock range = WholeFile(F_WRLCK);
  std::optional<StateHolder> holder;
  if (fcntl(fd.get(), F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK) holder = ReadRecord(fd.get());
  return holder;
}

}  // namespace sim
