// A reboot of a kept phone's stored state: what a phone forgets when it
// restarts, and what it keeps.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "phone_layout.h"
#include "phone_state.h"
#include "sim/phone.h"
#include "state_dir.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// Example: "wifi.power" and "modem_power" count as power states, while "power_mode" does not.
bool IsPowerState(const std::string& key) {
  auto ends = [&key](const std::string& tail) {
    return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".power") || ends("_power");
}

}  // namespace

// A missing properties folder or state file leaves that part untouched. A driver line without "="
// is tested as a key in full, and the kept lines stay in their order.
void RebootPhoneState(const std::string& state_dir) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(state_dir + "/" + PHONE_PROPERTIES_DIR, ignored)) {
    std::string key = entry.path().filename().string();
    if (key.rfind("persist.", 0) != 0) fs::remove(entry.path(), ignored);
  }
  std::string file = state_dir + "/" + kDriverStateFile;
  std::ifstream in(file);
  std::string line, kept;
  while (std::getline(in, line))
    if (!IsPowerState(line.substr(0, line.find('=')))) kept += line + "\n";
  // The file is rewritten only if it could be opened, so a reboot never creates it.
  if (in.is_open() && !phone_state::ReplaceFile(file, kept.data(), kept.size()))
    throw std::runtime_error("cannot replace " + file);
}

}  // namespace sim
