/*
 * Implements property_get and property_set over the one-file-per-key store. Get reads the key's
 * file directly. Set checks the key and the value length, then writes through property_store,
 * taking the set-once path for "ro." keys.
 */
#include <cutils/properties.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "phone_state.h"
#include "property_store.h"

#define CUTILS_EXPORT __attribute__((visibility("default")))

namespace {

// Reads the stored value; false when absent.
bool ReadValue(const char* key, char* value) {
  std::string state = phone_state::Directory();
  if (state.empty() || !property_store::ValidKey(key)) return false;
  std::string path = property_store::KeyPath(state, key);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Reads at most PROPERTY_VALUE_MAX - 1 bytes so the terminating NUL fits; a longer file is cut
  // at 91 bytes.
  ssize_t n = read(fd, value, PROPERTY_VALUE_MAX - 1);
  close(fd);
  if (n < 0) return false;
  value[n] = '\0';
  return true;
}

}  // namespace

extern "C" CUTILS_EXPORT int property_get(const char* key, char* value, const char* default_value) {
  // A stored empty value counts as absent, so the default applies.
  if (ReadValue(key, value) && value[0] != '\0') return static_cast<int>(strlen(value));
  if (default_value != nullptr) {
    // A default is cut to 91 bytes to fit the same buffer.
    size_t length = strnlen(default_value, PROPERTY_VALUE_MAX - 1);
    memcpy(value, default_value, length);
    value[length] = '\0';
    return static_cast<int>(length);
  }
  value[0] = '\0';
  return 0;
}

extern "C" CUTILS_EXPORT int property_set(const char* key, const char* value) {
  std::string state = phone_state::Directory();
  if (state.empty() || !property_store::ValidKey(key)) return -1;
  if (value == nullptr) value = "";
  size_t length = strlen(value);
  // A length of 92 or more fails, so 91 bytes is the longest value stored.
  if (length >= PROPERTY_VALUE_MAX) return -1;
  // Every key starting with "ro." goes to WriteOnce, so a second set fails even with the same
  // value.
  bool stored = strncmp(key, "ro.", 3) == 0 ? property_store::WriteOnce(state, key, value, length)
                                             : property_store::Write(state, key, value, length);
  return stored ? 0 : -1;
}
