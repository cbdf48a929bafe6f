// The file service ("sync:"): stat, list, receive and send, versions 1 and
// 2, on the phone's files (phone_files.h). A file sent arrives under a
// temporary name beside its destination and takes the destination's name
// only once it is whole.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

#include "daemon.h"
#include "phone_files.h"
#include "services.h"

namespace sim::adb {
namespace {

constexpr size_t kFlushAt = 64 * 1024;

class SyncStream : public Stream {
 public:
  using Stream::Stream;

  void Begin() override {
    auto self = std::static_pointer_cast<SyncStream>(shared_from_this());
    connection()->ServiceStarted();
    std::thread([self] {
      self->Serve();
      self->Finish();
      self->connection()->ServiceEnded();
    }).detach();
  }

 private:
  // Exactly `size` bytes of the host's; false once the stream is closed.
  bool Take(size_t size, std::string* bytes) {
    while (input_.size() - at_ < size) {
      std::string more;
      if (!Read(&more)) return false;
      input_.erase(0, at_);
      at_ = 0;
      input_ += more;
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
    bool sent = Write(output_);
    output_.clear();
    return sent;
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
      bool going = true;
      if (request.id == SyncId("STAT")) going = StatV1(path);
      else if (request.id == SyncId("STA2")) going = StatV2(path, true, SyncId("STA2"));
      else if (request.id == SyncId("LST2")) going = StatV2(path, false, SyncId("LST2"));
      else if (request.id == SyncId("LIST")) going = List(path, false);
      else if (request.id == SyncId("LIS2")) going = List(path, true);
      else if (request.id == SyncId("RECV")) going = Receive(path);
      else if (request.id == SyncId("SEND")) going = Send(path);
      if (!going) return;
    }
  }

  const std::string& state_dir() { return connection()->daemon().state_dir; }

  // Fills `info` for the phone's `path`; 0 or an errno.
  int Stat(const std::string& path, bool follow, struct stat* info) {
    PhoneFile file;
    if (int error = ResolvePhonePath(state_dir(), path, follow, &file)) return error;
    if (file.host.empty()) return ENOENT;
    int result = follow ? stat(file.host.c_str(), info) : lstat(file.host.c_str(), info);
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
    PhoneFile file;
    DIR* dir = nullptr;
    if (ResolvePhonePath(state_dir(), path, true, &file) == 0 && !file.host.empty()) dir = opendir(file.host.c_str());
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
    PhoneFile file;
    int error = ResolvePhonePath(state_dir(), path, true, &file);
    if (error == 0 && file.host.empty()) error = ENOENT;
    int fd = error ? -1 : open(file.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (error == 0 && fd < 0) error = errno;
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error) {
      if (fd >= 0) close(fd);
      return Fail(strerror(error));
    }
    std::string chunk(kSyncMaxData, '\0');
    for (;;) {
      ssize_t n = read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        output_.clear();
        return Fail(strerror(errno));
      }
      if (n == 0) break;
      PutU32(output_, SyncId("DATA"));
      PutU32(output_, static_cast<uint32_t>(n));
      output_.append(chunk.data(), static_cast<size_t>(n));
      if (output_.size() >= kFlushAt && !Flush()) {
        close(fd);
        return false;
      }
    }
    close(fd);
    Reply(SyncId("DONE"), std::string(4, '\0'));
    return Flush();
  }

  // Makes the folders above `host` inside the tree at `root` (fixed_push_mkdir).
  static int MakeParents(const std::string& host) {
    std::string parent = host.substr(0, host.rfind('/'));
    struct stat info;
    if (parent.empty() || stat(parent.c_str(), &info) == 0) return 0;
    if (int error = MakeParents(parent)) return error;
    return mkdir(parent.c_str(), 0755) == 0 || errno == EEXIST ? 0 : errno;
  }

  // Where the file goes, made ready; "" and the message when it cannot.
  std::string Prepare(const std::string& path, uint32_t mode, std::string* failure, std::string* temporary) {
    PhoneFile file;
    int error = ResolvePhonePath(state_dir(), path, true, &file);
    if (error == 0 && (!file.writable || file.host.empty())) error = EROFS;
    if (error == 0) error = MakeParents(file.host);
    struct stat info;
    if (error == 0 && stat(file.host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error == 0) {
      size_t slash = file.host.rfind('/');
      *temporary = file.host.substr(0, slash + 1) + "." + file.host.substr(slash + 1) + ".adb-XXXXXX";
      int fd = mkstemp(temporary->data());
      if (fd < 0) {
        error = errno;
      } else {
        close(fd);
        if (S_ISLNK(mode)) unlink(temporary->c_str());
        else chmod(temporary->c_str(), mode & 07777);
      }
    }
    if (error) {
      *failure = std::string("couldn't create file: ") + strerror(error);
      return "";
    }
    return file.host;
  }

  bool Send(const std::string& target) {
    std::string path, failure, temporary;
    uint32_t mode = 0;
    std::string destination;
    if (!ParseSendTarget(target, &path, &mode)) failure = "bad send request";
    else destination = Prepare(path, mode, &failure, &temporary);
    bool link = S_ISLNK(mode);
    int fd = destination.empty() || link ? -1 : open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (!destination.empty() && !link && fd < 0) failure = std::string("couldn't create file: ") + strerror(errno);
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
      else if (fd >= 0 && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        failure = std::string("write failed: ") + strerror(errno ? errno : ENOSPC);
    }
    if (fd >= 0 && close(fd) != 0 && failure.empty()) failure = std::string("write failed: ") + strerror(errno);
    if (whole && failure.empty() && link && symlink(link_target.c_str(), temporary.c_str()) != 0)
      failure = std::string("symlink failed: ") + strerror(errno);
    if (whole && failure.empty()) {
      if (!link) {
        timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        utimes(temporary.c_str(), times);
      }
      if (rename(temporary.c_str(), destination.c_str()) != 0)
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

  std::string input_;
  size_t at_ = 0;
  std::string output_;
};

}  // namespace

std::shared_ptr<Stream> OpenSync(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote) {
  return std::make_shared<SyncStream>(connection, local, remote);
}

}  // namespace sim::adb
