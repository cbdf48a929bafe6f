#pragma once
// Running a program on the simulated phone with the recorder preloaded, as a
// station would on the phone, and reading what it captured.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/capture.h"
#include "sim/phone.h"

namespace capture_test {

inline std::string Recorder() { return sim::BuildDir() + "/lib/libphonecapture.so"; }

// The recorder goes first among the phone's preloads, so that it sees the
// program's calls before the device emulation does; in a cross build the
// emulator hands the preloads to the program (QEMU_SET_ENV).
inline constexpr char kWithRecorder[] =
    "case \"$QEMU_SET_ENV\" in\n"
    "  LD_PRELOAD=*) export QEMU_SET_ENV=\"LD_PRELOAD=$0:${QEMU_SET_ENV#LD_PRELOAD=}\" ;;\n"
    "  *) export LD_PRELOAD=\"$0${LD_PRELOAD:+:$LD_PRELOAD}\" ;;\n"
    "esac\n"
    "exec \"$@\"\n";

// A capture directory where the phone's programs may write: in the phone's
// own /data (its state directory, which the phone sees at the same path);
// removed at the end.
class CaptureDir {
 public:
  explicit CaptureDir(const sim::Phone& phone) {
    std::string pattern = phone.state_dir() + "/data/local/tmp/phonecapture-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a capture directory");
    path_ = pattern;
  }
  ~CaptureDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  CaptureDir(const CaptureDir&) = delete;
  CaptureDir& operator=(const CaptureDir&) = delete;

  const std::string& path() const { return path_; }
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  std::string path_;
};

inline sim::RunResult RunRecorded(sim::Phone& phone, const std::string& capture_dir,
                                  const std::vector<std::string>& argv) {
  std::vector<std::string> command = {"sh", "-c", kWithRecorder, Recorder()};
  command.insert(command.end(), argv.begin(), argv.end());
  sim::RunOptions options;
  options.env = {"PHONECAPTURE_DIR=" + capture_dir};
  return phone.Run(command, options);
}

}  // namespace capture_test
