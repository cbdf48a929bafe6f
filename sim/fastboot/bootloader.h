#pragma once
// The phone's bootloader: what it answers to each command, on the phone's
// state. Flashed images are <state>/partitions/NAME.img, each replaced
// whole; the lock state is <state>/bootloader/unlocked ("yes" or "no"; the
// profile's bootloader.unlocked while it is missing), kept across reboots
// and gone with a reset. A download is a file of its own in
// <state>/bootloader until its connection ends.
#include <stdint.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "sim/phone_profile.h"
#include "wire.h"

namespace sim::fastboot {

// What a connection has downloaded: a file in the state, removed when it goes.
class Download {
 public:
  explicit Download(std::string state_dir) : state_dir_(std::move(state_dir)) {}
  ~Download() { Discard(); }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // A new, empty download of `size` bytes (the one before is gone); false
  // when its file cannot be made.
  bool Begin(uint32_t size);
  // The next bytes; false when they cannot be stored (the download is gone).
  bool Append(const char* bytes, size_t size);
  void Discard();
  // Every announced byte arrived.
  bool complete() const { return fd_.valid() && received_ == size_; }
  uint32_t size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  std::string state_dir_;
  std::string path_;
  UniqueFd fd_;
  uint32_t size_ = 0;
  uint32_t received_ = 0;
};

struct Reply {
  std::vector<std::string> info;  // INFO lines before the answer
  std::string kind;               // OKAY, FAIL or DATA
  std::string message;
  uint32_t data_size = 0;  // DATA: the bytes to receive next
  // After OKAY: the phone reboots, into its bootloader again or booted.
  enum class Then { kNothing, kBoot, kBootloader } then = Then::kNothing;
};

class Bootloader {
 public:
  Bootloader(std::string state_dir, PhoneProfile profile, std::string serial);

  // The answer to `command`; `download` is the connection's (flash takes
  // it, download begins it once DATA is sent).
  Reply Handle(const Command& command, const Download& download);

  // getvar NAME; nullopt for a variable the bootloader does not have.
  std::optional<std::string> Variable(const std::string& name) const;
  // getvar all: every variable, partitions' included, as "NAME:VALUE" lines.
  std::vector<std::string> AllVariables() const;
  bool Unlocked() const;

 private:
  Reply Flash(const std::string& partition, const Download& download);
  Reply Erase(const std::string& partition);
  Reply Flashing(const std::string& action);
  Reply Oem(const std::string& argument) const;
  const Partition* Find(const std::string& name) const;
  std::string Setting(const char* key) const;
  bool HasSlots() const;

  std::string state_dir_;
  PhoneProfile profile_;
  std::string serial_;
};

// The stored image of `partition` in the phone at `state_dir`:
// <state>/partitions/NAME.img.
std::string PartitionImagePath(const std::string& state_dir, const std::string& partition);

// What a partition holds: its image's size and SHA-256 (hex); nullopt when
// it was never flashed (or `partition` is no plain name).
struct StoredImage {
  uint64_t size = 0;
  std::string sha256;
};
std::optional<StoredImage> ReadStoredImage(const std::string& state_dir, const std::string& partition);

// The maximum download size of `profile` in bytes.
uint32_t MaxDownloadSize(const PhoneProfile& profile);

}  // namespace sim::fastboot
