#pragma once
// Files of the phone's state as the simulation itself reads and writes them.
// Every write checks each step and says which one failed: a lost write would
// show up later as a deliverable's fault. Files that readers may see while
// they change (properties, driver state) are replaced whole by the
// platform's own writers instead (property_store::Write,
// phone_state::ReplaceFile).
#include <string>

namespace sim {

// The whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes `contents` to `path` in place, creating its directory.
bool WriteWholeFile(const std::string& path, const std::string& contents, std::string* error);

}  // namespace sim
