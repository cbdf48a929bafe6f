// The file service ("sync:") as a program of the phone's: started through
// the phone's launcher inside its sandbox, it speaks the sync protocol on
// its standard input and output while the daemon relays the stream. Every
// path is resolved by the kernel in the phone's own mount namespace, as for
// any program on the phone, so the service sees exactly the tree, /proc,
// /sys and /dev a shell sees and no link, "..", or swap leads out of it.
//
// STAT (lstat, v1), STA2 (stat), LST2 (lstat), LIST/LIS2, RECV, SEND, QUIT.
// A pulled path must be a regular file: anything else (a FIFO, a device, a
// socket, a folder) is refused at once, never waited on. A pushed file
// arrives under a temporary name beside its destination (".NAME.adb-XXXXXX")
// with the permission bits of its mode and never setuid, setgid or sticky,
// and takes its name once whole.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "base/unique_fd.h"
#include "wire.h"

namespace sim::adb {
namespace {

constexpr size_t kFlushAt = 64 * 1024;

class FileService {
 public:
  // Answers requests until the host quits, goes, or breaks the protocol.
  void Serve() {
    for (;;) {
      SyncRequest request;
      if (!TakeRequest(&request)) return;
      if (const char* problem = SyncRequestProblem(request, false)) {
        fprintf(stderr, "phonesim: adb: file service: %s\n", problem);
        Fail(problem);
        return;
      }
      if (request.id == SyncId("QUIT")) return;
      std::string path;
      if (!Take(request.length, &path)) return;
      for (const Handler& handler : kHandlers)
        if (request.id == handler.id && !(this->*handler.answer)(path)) return;
    }
  }

 private:
  // The requests that name a path, and what answers each; false ends the
  // service.
  struct Handler {
    uint32_t id;
    bool (FileService::*answer)(const std::string& path);
  };

  bool Stat2(const std::string& path) { return StatV2(path, true, SyncId("STA2")); }
  bool Lstat2(const std::string& path) { return StatV2(path, false, SyncId("LST2")); }
  bool ListV1(const std::string& path) { return List(path, false); }
  bool ListV2(const std::string& path) { return List(path, true); }

  // Exactly `size` bytes of the host's; false at the end of the input.
  bool Take(size_t size, std::string* bytes) {
    while (input_.size() - at_ < size) {
      char chunk[64 * 1024];
      ssize_t n = read(0, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      input_.erase(0, at_);
      at_ = 0;
      input_.append(chunk, static_cast<size_t>(n));
    }
    bytes->assign(input_, at_, size);
    at_ += size;
    return true;
  }

  bool TakeRequest(SyncRequest* request) {
    std::string bytes;
    if (!Take(kSyncHeaderSize, &bytes)) return false;
    *request = DecodeSyncRequest(reinterpret_cast<const uint8_t*>(bytes.data()));
    return true;
  }

  bool Flush() {
    size_t done = 0;
    while (done < output_.size()) {
      ssize_t n = write(1, output_.data() + done, output_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    output_.clear();
    return true;
  }

  void Reply(uint32_t id, const std::string& bytes = {}) {
    PutU32(output_, id);
    output_ += bytes;
  }

  bool Fail(const std::string& message) {
    PutU32(output_, SyncId("FAIL"));
    PutU32(output_, static_cast<uint32_t>(message.size()));
    output_ += message;
    return Flush();
  }

  // A path the kernel may be given: no NUL byte inside; a relative one is
  // taken from the root, as the service's directory is.
  static int Usable(const std::string& path) { return path.find('\0') == std::string::npos ? 0 : EINVAL; }

  static const char* Kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
  }

  static int Stat(const std::string& path, bool follow, struct stat* info) {
    if (int error = Usable(path)) return error;
    int result = follow ? stat(path.c_str(), info) : lstat(path.c_str(), info);
    return result == 0 ? 0 : errno;
  }

  static void PutStatV2(std::string& out, int error, const struct stat& info) {
    PutU32(out, static_cast<uint32_t>(error));
    PutU64(out, error ? 0 : info.st_dev);
    PutU64(out, error ? 0 : info.st_ino);
    PutU32(out, error ? 0 : info.st_mode);
    PutU32(out, error ? 0 : static_cast<uint32_t>(info.st_nlink));
    PutU32(out, error ? 0 : info.st_uid);
    PutU32(out, error ? 0 : info.st_gid);
    PutU64(out, error ? 0 : static_cast<uint64_t>(info.st_size));
    PutU64(out, error ? 0 : static_cast<uint64_t>(info.st_atime));
    PutU64(out, error ? 0 : static_cast<uint64_t>(info.st_mtime));
    PutU64(out, error ? 0 : static_cast<uint64_t>(info.st_ctime));
  }

  bool StatV1(const std::string& path) {
    struct stat info = {};
    int error = Stat(path, false, &info);
    std::string reply;
    PutU32(reply, error ? 0 : info.st_mode);
    PutU32(reply, error ? 0 : static_cast<uint32_t>(info.st_size));
    PutU32(reply, error ? 0 : static_cast<uint32_t>(info.st_mtime));
    Reply(SyncId("STAT"), reply);
    return Flush();
  }

  bool StatV2(const std::string& path, bool follow, uint32_t id) {
    struct stat info = {};
    int error = Stat(path, follow, &info);
    std::string reply;
    PutStatV2(reply, error, info);
    Reply(id, reply);
    return Flush();
  }

  bool List(const std::string& path, bool v2) {
    DIR* dir = Usable(path) == 0 ? opendir(path.c_str()) : nullptr;
    while (dir != nullptr) {
      dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      std::string name = entry->d_name;
      struct stat info = {};
      int error = fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
      std::string reply;
      if (v2) {
        PutStatV2(reply, error, info);
      } else {
        PutU32(reply, info.st_mode);
        PutU32(reply, static_cast<uint32_t>(info.st_size));
        PutU32(reply, static_cast<uint32_t>(info.st_mtime));
      }
      PutU32(reply, static_cast<uint32_t>(name.size()));
      reply += name;
      Reply(SyncId(v2 ? "DNT2" : "DENT"), reply);
      if (output_.size() >= kFlushAt && !Flush()) {
        closedir(dir);
        return false;
      }
    }
    if (dir != nullptr) closedir(dir);
    // The end: an entry of zeros.
    Reply(SyncId("DONE"), std::string(v2 ? 72 : 16, '\0'));
    return Flush();
  }

  bool Receive(const std::string& path) {
    int error = Usable(path);
    // Opened without waiting (a FIFO with no writer opens at once), then
    // looked at: only a regular file is read.
    UniqueFd fd(error ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (error == 0 && !fd.valid()) error = errno;
    struct stat info;
    std::string refusal;
    if (fd.valid() && fstat(fd.get(), &info) != 0) error = errno;
    else if (fd.valid() && S_ISDIR(info.st_mode)) error = EISDIR;
    else if (fd.valid() && !S_ISREG(info.st_mode)) refusal = path + " is " + Kind(info.st_mode) + ", not a regular file";
    if (error || !refusal.empty()) {
      fd.Reset();
      return Fail(refusal.empty() ? strerror(error) : refusal);
    }
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    std::string chunk(kSyncMaxData, '\0');
    for (;;) {
      ssize_t n = read(fd.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int failure = errno;
        fd.Reset();
        output_.clear();
        return Fail(strerror(failure));
      }
      if (n == 0) break;
      PutU32(output_, SyncId("DATA"));
      PutU32(output_, static_cast<uint32_t>(n));
      output_.append(chunk.data(), static_cast<size_t>(n));
      if (output_.size() >= kFlushAt && !Flush()) return false;
    }
    fd.Reset();
    Reply(SyncId("DONE"), std::string(4, '\0'));
    return Flush();
  }

  // Makes the folders above `path` (fixed_push_mkdir); 0 or an errno.
  static int MakeParents(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return 0;
    std::string parent = path.substr(0, slash);
    struct stat info;
    if (stat(parent.c_str(), &info) == 0) return 0;
    if (int error = MakeParents(parent)) return error;
    return mkdir(parent.c_str(), 0755) == 0 || errno == EEXIST ? 0 : errno;
  }

  // The temporary file beside `path`, made and opened (for a link: its name
  // only); an errno on failure.
  static int Prepare(const std::string& path, uint32_t mode, std::string* temporary, UniqueFd* fd) {
    if (int error = Usable(path)) return error;
    if (int error = MakeParents(path)) return error;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
    size_t slash = path.rfind('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    *temporary = path.substr(0, name) + "." + path.substr(name) + ".adb-XXXXXX";
    fd->Reset(mkstemp(temporary->data()));
    if (!fd->valid()) return errno;
    if (S_ISLNK(mode)) {
      fd->Reset();
      unlink(temporary->c_str());
      return 0;
    }
    // The permission bits only: a pushed file never becomes setuid,
    // setgid or sticky.
    if (fchmod(fd->get(), mode & 0777) != 0) return errno;
    return 0;
  }

  // Writes all of `data`; 0 or the errno of the write that failed.
  static int WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return EIO;
      done += static_cast<size_t>(n);
    }
    return 0;
  }

  bool Send(const std::string& target) {
    std::string path, failure, temporary;
    uint32_t mode = 0;
    UniqueFd fd;
    if (!ParseSendTarget(target, &path, &mode)) {
      failure = "bad send request";
    } else if (int error = Prepare(path, mode, &temporary, &fd)) {
      failure = std::string("couldn't create file: ") + strerror(error);
    }
    bool link = S_ISLNK(mode);
    std::string link_target;
    bool whole = false;
    uint32_t mtime = 0;
    // The host sends everything before it reads an answer: take it all.
    for (;;) {
      SyncRequest request;
      if (!TakeRequest(&request)) break;
      if (const char* problem = SyncRequestProblem(request, true)) {
        failure = problem;
        break;
      }
      if (request.id == SyncId("DONE")) {
        mtime = request.length;
        whole = true;
        break;
      }
      std::string data;
      if (!Take(request.length, &data)) break;
      if (!failure.empty()) continue;
      if (link) link_target += data;
      else if (int error = WriteAll(fd.get(), data)) failure = std::string("write failed: ") + strerror(error);
    }
    if (fd.valid() && close(fd.Release()) != 0 && failure.empty()) failure = std::string("write failed: ") + strerror(errno);
    if (whole && failure.empty() && link && symlink(link_target.c_str(), temporary.c_str()) != 0)
      failure = std::string("symlink failed: ") + strerror(errno);
    if (whole && failure.empty()) {
      if (!link) {
        timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        utimes(temporary.c_str(), times);
      }
      if (rename(temporary.c_str(), path.c_str()) != 0)
        failure = std::string("couldn't create file: ") + strerror(errno);
    }
    if (!failure.empty() || !whole) {
      if (!temporary.empty()) unlink(temporary.c_str());
      if (!whole) return false;  // cut off, or broken: the stream ends
      return Fail(failure);
    }
    Reply(SyncId("OKAY"), std::string(4, '\0'));
    return Flush();
  }

  static constexpr Handler kHandlers[] = {
      {SyncId("STAT"), &FileService::StatV1}, {SyncId("STA2"), &FileService::Stat2},
      {SyncId("LST2"), &FileService::Lstat2}, {SyncId("LIST"), &FileService::ListV1},
      {SyncId("LIS2"), &FileService::ListV2}, {SyncId("RECV"), &FileService::Receive},
      {SyncId("SEND"), &FileService::Send},
  };

  std::string input_;
  size_t at_ = 0;
  std::string output_;
};

}  // namespace
}  // namespace sim::adb

int main() {
  // A host gone mid-reply ends the service through a failed write.
  signal(SIGPIPE, SIG_IGN);
  if (chdir("/") != 0) return 1;
  sim::adb::FileService().Serve();
  return 0;
}
