#pragma once
// The stand-ins keep a simulated phone's state under one directory, named by
// the environment variable PHONE_STATE_ENV (phone_layout.h). Without it there is no phone.
#include <string>

#include "phone_layout.h"

namespace phone_state {

inline constexpr char kEnvironmentVariable[] = PHONE_STATE_ENV;

// The state directory, or an empty string when no phone is configured.
std::string Directory();
// Directory() + "/" + relative, or empty when no phone is configured.
std::string Path(const char* relative);
// Writes `size` bytes to `path` through a temporary file and a rename, so a
// reader sees the old or the new contents, never a mix. Returns false on error.
bool ReplaceFile(const std::string& path, const void* data, size_t size);
// Writes `size` bytes to `path` only when no file has that name yet; of
// several writers at once exactly one succeeds, and readers see the whole
// contents or no file. False when `path` exists or any step fails.
bool CreateFileOnce(const std::string& path, const void* data, size_t size);

}  // namespace phone_state
