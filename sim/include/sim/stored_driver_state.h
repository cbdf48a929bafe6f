#pragma once
// The drivers' state as a phone keeps it between sessions, for a phone whose
// drivers are not running (phonesim state KEY without a served phone).
#include <string>

namespace sim {

// The stored value of driver state `key` ("als_ps.prox_power", ...), its
// default when never set, "" for an unknown key: what the drivers would
// start with.
std::string StoredDriverState(const std::string& state_dir, const std::string& key);

}  // namespace sim
