#include "phone_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace phone_state {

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
  std::string temporary = path + ".tmp." + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
