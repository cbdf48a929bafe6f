#pragma once
// The simulated phone keeps one file per property, named by the key, in
// <state>/properties/. A write replaces the file by a rename, so every
// process sees either the old or the new value. The one writer of that store:
// libcutils' property_set and the simulator (setprop, the rest of the phone)
// both go through Write() or WriteOnce(); the phone's getprop reads it here.
#include <stddef.h>

#include <string>
#include <vector>

#include "phone_layout.h"

namespace property_store {

inline constexpr char kDirectory[] = PHONE_PROPERTIES_DIR;
inline constexpr size_t kMaxKeyLength = 255;  // a file name's limit

// Whether `key` names a property the store can hold: letters, digits and
// ". _ - : @", not starting with '.', at most kMaxKeyLength characters, so
// that it can never name a file outside the store.
bool ValidKey(const char* key);
// <state_dir>/properties/<key>.
std::string KeyPath(const std::string& state_dir, const char* key);
// Stores `length` bytes of `value` as the property `key` of the phone in
// `state_dir`, creating the store's folder when needed. False when the key
// is not valid or any step (folder, write, close, rename) fails; the old
// value then stays.
bool Write(const std::string& state_dir, const char* key, const char* value, size_t length);
// The same for a property that may be set once ("ro."): false as well when
// it is set already. Of several processes setting it at once, exactly one
// succeeds.
bool WriteOnce(const std::string& state_dir, const char* key, const char* value, size_t length);
// The stored value; false when the key is not valid or the property is not set.
bool Read(const std::string& state_dir, const char* key, std::string* value);
// Every property's key, sorted byte by byte.
std::vector<std::string> Keys(const std::string& state_dir);

}  // namespace property_store
