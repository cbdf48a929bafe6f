#include "phone_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace phone_state {
namespace {

// A name beside `path` that no other writer of this process or another uses
// at the same time, hidden so that listings of the folder do not show it.
std::string TemporaryPath(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".tmp." + std::to_string(getpid()) + "." +
         std::to_string(counter.fetch_add(1));
}

}  // namespace

std::string Directory() {
  const char* dir = getenv(kEnvironmentVariable);
  return dir != nullptr ? std::string(dir) : std::string();
}

std::string Path(const char* relative) {
  std::string dir = Directory();
  if (dir.empty()) return dir;
  return dir + "/" + relative;
}

bool ReplaceFile(const std::string& path, const void* data, size_t size) {
  std::string temporary = TemporaryPath(path);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == size;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace phone_state
