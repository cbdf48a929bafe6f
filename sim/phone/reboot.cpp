// A reboot of the simulated phone: what a phone loses when it restarts
// (properties other than persist. ones, the drivers' power states) goes;
// what it keeps on flash stays.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

#include "drivers/driver_state.h"
#include "phone/phone_impl.h"
#include "phone_layout.h"
#include "state/state_dir.h"

namespace sim {
namespace {

void ClearVolatileProperties(const std::string& state_dir) {
  std::string folder = state_dir + "/" + PHONE_PROPERTIES_DIR;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  std::vector<std::string> volatile_keys;
  while (dirent* entry = readdir(directory)) {
    // Hidden names are writers' temporary files.
    if (entry->d_name[0] != '.' && strncmp(entry->d_name, "persist.", 8) != 0)
      volatile_keys.push_back(entry->d_name);
  }
  closedir(directory);
  for (const std::string& key : volatile_keys)
    if (unlink((folder + "/" + key).c_str()) != 0 && errno != ENOENT)
      throw std::runtime_error("cannot remove property " + key + " in " + state_dir + ": " + strerror(errno));
}

}  // namespace

void RebootPhoneState(const std::string& state_dir) {
  if (!HoldsPhone(state_dir, "reboot")) return;
  ClearVolatileProperties(state_dir);
  std::string path = state_dir + "/" + kDriverStateFile;
  if (access(path.c_str(), F_OK) != 0) return;
  DriverState state;
  state.Load(path);
  state.ClearPowerStates();
  std::string error;
  if (!state.Save(path, &error)) throw std::runtime_error(error);
}

void Phone::Reboot() {
  impl_->drivers->ClearPowerStates();
  RebootPhoneState(impl_->state_dir);
}

}  // namespace sim
