// Starts the device emulation from its own library, loaded on first use.
#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "driver_set.h"
#include "driver_state.h"
#include "sim/stored_driver_state.h"
#include "state/state_dir.h"

namespace sim {

std::unique_ptr<DriverSet> StartDriverSet(const std::string& state_dir, double time_scale) {
  static std::mutex mu;
  static StartDriverSetFunction start = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (start == nullptr) {
      // Never closed: glib keeps threads and types of its own once loaded.
      std::string path = BuildDir() + "/lib/libsim_drivers.so";
      void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) throw std::runtime_error(std::string("cannot load the device emulation: ") + dlerror());
      start = reinterpret_cast<StartDriverSetFunction>(dlsym(library, kStartDriverSetSymbol));
      if (start == nullptr) throw std::runtime_error(path + " has no " + kStartDriverSetSymbol);
    }
  }
  return std::unique_ptr<DriverSet>(start(state_dir.c_str(), time_scale));
}

std::string StoredDriverState(const std::string& state_dir, const std::string& key) {
  DriverState state;
  state.Load(state_dir + "/" + kDriverStateFile);
  return state.Get(key);
}

}  // namespace sim
