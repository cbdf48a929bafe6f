// Starts the device emulation from its own library, loaded on first use.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "driver_set.h"
#include "driver_state.h"
#include "phone_state.h"
#include "sim/stored_driver_state.h"
#include "state/state_dir.h"
#include "state/state_lock.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// A testbed a dead process left: a folder of umockdev's, ours, not a link.
void RemoveStaleTestbed(const std::string& state_dir) {
  // NoteTestbed writes this note at each start, and ForgetTestbed removes it.
  std::string note = ControlPath(state_dir, kTestbedNoteFile);
  std::ifstream in(note);
  std::string path;
  if (!in || !std::getline(in, path)) return;
  fs::path dir(path);
  struct stat info {};
  // The folder is removed only when its path is absolute, its name starts with "umockdev.", lstat
  // shows a real directory rather than a link, and this user owns it.
  if (dir.is_absolute() && dir.filename().string().rfind("umockdev.", 0) == 0 && lstat(path.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // The note goes away either way, so a stale path is looked at only once.
  unlink(note.c_str());
}

void NoteTestbed(const std::string& state_dir, const std::string& testbed_dir) {
  std::string text = testbed_dir + "\n";
  phone_state::ReplaceFile(ControlPath(state_dir, kTestbedNoteFile), text.data(), text.size());
}

}  // namespace

void ForgetTestbed(const std::string& state_dir) { unlink(ControlPath(state_dir, kTestbedNoteFile).c_str()); }

std::unique_ptr<DriverSet> StartDriverSet(const std::string& state_dir, double time_scale) {
  RemoveStaleTestbed(state_dir);
  // Static, so the library is loaded once per process; the mutex keeps two threads from loading it
  // at the same time.
  static std::mutex mu;
  static StartDriverSetFunction start = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (start == nullptr) {
      // Never closed: glib keeps threads and types of its own once loaded.
      std::string path = BuildDir() + "/lib/libsim_drivers.so";
      void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      // On failure start stays null, so the next call tries the load again.
      if (library == nullptr) throw std::runtime_error(std::string("cannot load the device emulation: ") + dlerror());
      start = reinterpret_cast<StartDriverSetFunction>(dlsym(library, kStartDriverSetSymbol));
      if (start == nullptr) throw std::runtime_error(path + " has no " + kStartDriverSetSymbol);
    }
  }
  // The returned object was made with new inside the library, and this pointer now owns it.
  std::unique_ptr<DriverSet> drivers(start(state_dir.c_str(), time_scale));
  // Recording the testbed lets a later start remove it if this process dies without cleaning up.
  NoteTestbed(state_dir, drivers->testbed_dir());
  return drivers;
}

// Reads the saved file without starting the emulation, so it shows only what was last saved.
std::string StoredDriverState(const std::string& state_dir, const std::string& key) {
  DriverState state;
  state.Load(state_dir + "/" + kDriverStateFile);
  return state.Get(key);
}

}  // namespace sim
