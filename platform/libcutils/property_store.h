#pragma once
// The simulated phone keeps one file per property, named by the key, in
// <state>/properties/. A write replaces the file by a rename, so every
// process sees either the old or the new value. The one writer of that store:
// libcutils' property_set and the simulator (setprop, the rest of the phone)
// both go through Write().
#include <stddef.h>

#include <string>

#include "phone_layout.h"

namespace property_store {

inline constexpr char kDirectory[] = PHONE_PROPERTIES_DIR;

// Whether `key` names a property the store can hold: letters, digits and
// ". _ - : @", not starting with '.', at most 255 characters, so that it can
// never name a file outside the store.
bool ValidKey(const char* key);
// <state_dir>/properties/<key>.
std::string KeyPath(const std::string& state_dir, const char* key);
// Stores `length` bytes of `value` as the property `key` of the phone in
// `state_dir`, creating the store's folder when needed. False when the key
// is not valid or any step (folder, write, close, rename) fails; the old
// value then stays.
bool Write(const std::string& state_dir, const char* key, const char* value, size_t length);

}  // namespace property_store
