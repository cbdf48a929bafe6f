/*
 * Keeps properties as one file per key under <state>/properties. ValidKey limits keys to a small
 * character set so each key is a single file name. Write and WriteOnce create the folder and hand
 * the bytes to phone_state's replace or create-once helpers, and Read and Keys read the folder
 * back. Each function takes the state directory as an argument and fails or returns nothing when
 * it is empty.
 */
#include "property_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "phone_state.h"

namespace property_store {
namespace {

bool MakeDirectory(const std::string& state_dir) {
  std::string directory = state_dir + "/" + kDirectory;
  // A folder that already exists counts as success, so each write can call this first.
  return mkdir(directory.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

bool ValidKey(const char* key) {
  // Refusing a leading '.' keeps hidden temporary files, "." and ".." out of the keys. Since '/'
  // is not an allowed character, a key always stays one name inside the folder.
  if (key == nullptr || key[0] == '\0' || key[0] == '.') return false;
  size_t length = strlen(key);
  // For example, a key of 256 characters fails here.
  if (length > kMaxKeyLength) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = key[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-' || c == ':' || c == '@';
    if (!ok) return false;
  }
  return true;
}

std::string KeyPath(const std::string& state_dir, const char* key) {
  return state_dir + "/" + kDirectory + "/" + key;
}

bool Write(const std::string& state_dir, const char* key, const char* value, size_t length) {
  if (state_dir.empty() || !ValidKey(key) || !MakeDirectory(state_dir)) return false;
  return phone_state::ReplaceFile(KeyPath(state_dir, key), value, length);
}

bool WriteOnce(const std::string& state_dir, const char* key, const char* value, size_t length) {
  if (state_dir.empty() || !ValidKey(key) || !MakeDirectory(state_dir)) return false;
  return phone_state::CreateFileOnce(KeyPath(state_dir, key), value, length);
}

bool Read(const std::string& state_dir, const char* key, std::string* value) {
  if (state_dir.empty() || !ValidKey(key)) return false;
  int fd = open(KeyPath(state_dir, key).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The string is cleared only after the file opens, so for an unset property the caller's string
  // is left as it was.
  value->clear();
  char chunk[256];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) value->append(chunk, static_cast<size_t>(n));
  close(fd);
  // True only at end of file; after a read error the value may hold part of the file.
  return n == 0;
}

std::vector<std::string> Keys(const std::string& state_dir) {
  std::vector<std::string> keys;
  if (state_dir.empty()) return keys;
  DIR* directory = opendir((state_dir + "/" + kDirectory).c_str());
  if (directory == nullptr) return keys;
  // ValidKey also drops "." and "..". The DT_DIR test excludes folders whose type readdir reports.
  while (dirent* entry = readdir(directory)) {
    // Hidden names are writers' temporary files.
    if (entry->d_type != DT_DIR && ValidKey(entry->d_name)) keys.push_back(entry->d_name);
  }
  closedir(directory);
  // Sorting std::string compares char by char, which gives the byte order the header promises.
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace property_store
