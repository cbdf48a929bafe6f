#include <cutils/properties.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "phone_state.h"
#include "property_store.h"

#define CUTILS_EXPORT __attribute__((visibility("default")))

namespace {

// Keys name files in the store: allow the characters property names use and
// nothing that could leave the store's directory.
bool ValidKey(const char* key) {
  if (key == nullptr || key[0] == '\0' || key[0] == '.') return false;
  size_t length = strlen(key);
  if (length > 255) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = key[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-' || c == ':' || c == '@';
    if (!ok) return false;
  }
  return true;
}

std::string KeyPath(const char* key) {
  std::string dir = phone_state::Path(kPropertyDirectory);
  if (dir.empty()) return dir;
  return dir + "/" + key;
}

// Reads the stored value; false when absent.
bool ReadValue(const char* key, char* value) {
  if (!ValidKey(key)) return false;
  std::string path = KeyPath(key);
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, value, PROPERTY_VALUE_MAX - 1);
  close(fd);
  if (n < 0) return false;
  value[n] = '\0';
  return true;
}

}  // namespace

extern "C" CUTILS_EXPORT int property_get(const char* key, char* value, const char* default_value) {
  if (ReadValue(key, value) && value[0] != '\0') return static_cast<int>(strlen(value));
  if (default_value != nullptr) {
    size_t length = strnlen(default_value, PROPERTY_VALUE_MAX - 1);
    memcpy(value, default_value, length);
    value[length] = '\0';
    return static_cast<int>(length);
  }
  value[0] = '\0';
  return 0;
}

extern "C" CUTILS_EXPORT int property_set(const char* key, const char* value) {
  if (!ValidKey(key)) return -1;
  if (value == nullptr) value = "";
  size_t length = strlen(value);
  if (length >= PROPERTY_VALUE_MAX) return -1;
  std::string path = KeyPath(key);
  if (path.empty()) return -1;
  mkdir(phone_state::Path(kPropertyDirectory).c_str(), 0755);
  if (strncmp(key, "ro.", 3) == 0 && access(path.c_str(), F_OK) == 0) return -1;
  return phone_state::ReplaceFile(path, value, length) ? 0 : -1;
}
