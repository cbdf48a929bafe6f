#include "phone_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phone_state {
namespace {

// Writes `size` bytes to a new hidden file in the folder of `path` and
// returns its name, or "" on error. The name does not grow with the target's
// (a key of the property store may take up most of a file name's 255 bytes)
// and mkostemp makes it unique among every writer of the phone.
std::string WriteTemporary(const std::string& path, const void* data, size_t size) {
  size_t slash = path.rfind('/');
  std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tmp.XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::string();
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == size && fchmod(fd, 0644) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(temporary.c_str());
    return std::string();
  }
  return temporary;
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
  std::string temporary = WriteTemporary(path, data, size);
  if (temporary.empty()) return false;
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool CreateFileOnce(const std::string& path, const void* data, size_t size) {
  std::string temporary = WriteTemporary(path, data, size);
  if (temporary.empty()) return false;
  // link() fails when the name exists, so of several writers exactly one
  // creates the file, and it appears with its whole contents.
  bool created = link(temporary.c_str(), path.c_str()) == 0;
  unlink(temporary.c_str());
  return created;
}

}  // namespace phone_state
