#include "property_store.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "phone_state.h"

namespace property_store {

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

std::string KeyPath(const std::string& state_dir, const char* key) {
  return state_dir + "/" + kDirectory + "/" + key;
}

bool Write(const std::string& state_dir, const char* key, const char* value, size_t length) {
  if (state_dir.empty() || !ValidKey(key)) return false;
  std::string directory = state_dir + "/" + kDirectory;
  if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return phone_state::ReplaceFile(KeyPath(state_dir, key), value, length);
}

}  // namespace property_store
