#pragma once
// A phone state directory for targets that run deliverable code in-process:
// the NVRAM and log stand-ins find it through PHONESIM_STATE. It lives under
// $TMPDIR (scripts/fuzz.sh points that into the fuzz build directory) and is
// removed when the program ends. The log goes to /dev/null: millions of runs
// would otherwise fill it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "phone_layout.h"

class TemporaryPhone {
 public:
  TemporaryPhone() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz-phone-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "cannot make %s", pattern.c_str());
    dir_ = pattern;
    FUZZ_CHECK(mkdir(Path("nvram").c_str(), 0755) == 0, "cannot make the NVRAM folder");
    FUZZ_CHECK(symlink("/dev/null", Path(PHONE_LOG_FILE).c_str()) == 0, "cannot divert the log");
    setenv(PHONE_STATE_ENV, dir_.c_str(), 1);
  }
  ~TemporaryPhone() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TemporaryPhone(const TemporaryPhone&) = delete;
  TemporaryPhone& operator=(const TemporaryPhone&) = delete;

  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string RecordPath(int lid) const { return Path("nvram/" + std::to_string(lid) + ".bin"); }

  // Replaces the whole file.
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) const {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0, "cannot write %s", path.c_str());
    FUZZ_CHECK(bytes.empty() || write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
               "short write of %s", path.c_str());
    close(fd);
  }
  std::vector<uint8_t> Read(const std::string& path) const {
    std::vector<uint8_t> bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    close(fd);
    return bytes;
  }
  // The NVRAM failure rules, one a line, replacing any earlier ones.
  void SetNvramRules(const std::string& rules) const {
    Write(Path("nvram/faults"), std::vector<uint8_t>(rules.begin(), rules.end()));
  }

 private:
  std::string dir_;
};
