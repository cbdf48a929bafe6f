// The bootloader's answers: variables, downloads, flashing and erasing
// partitions, the lock, reboots, and the profile's oem commands.
#include "bootloader.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "phone_state.h"
#include "state/state_dir.h"

namespace sim::fastboot {
namespace {

// Both build a reply with no INFO lines; Okay's message defaults to empty.
Reply Okay(std::string message = "") { return Reply{{}, "OKAY", std::move(message)}; }
Reply Fail(std::string message) { return Reply{{}, "FAIL", std::move(message)}; }

// Zero-pads to `digits` after "0x": Hex(4096, 8) is "0x00001000". A value with more digits is
// printed whole, not cut.
std::string Hex(uint64_t value, int digits) {
  char text[32];
  snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// An entry that already exists counts as success.
bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// `from` (a whole file) becomes `partition`'s image in one rename: a reader
// sees the old image or the new one.
bool StoreImage(const std::string& state_dir, const std::string& partition, const std::string& from) {
  std::string image = PartitionImagePath(state_dir, partition);
  std::string fresh = image + ".new";
  if (!MakeDirectory(state_dir + "/" + kPartitionsDir)) return false;
  // Clears a ".new" left by an earlier failed attempt, so that the O_EXCL open or the link below
  // can succeed.
  unlink(fresh.c_str());
  // An empty `from` means erase: the image becomes an empty file.
  if (from.empty()) {
    UniqueFd fd(open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid() || fsync(fd.get()) != 0) return false;
  } else if (link(from.c_str(), fresh.c_str()) != 0) {
    return false;  // the download stays the connection's: a new one never changes this image
  }
  bool renamed = rename(fresh.c_str(), image.c_str()) == 0;
  // A rename between two links of one file (the same download flashed
  // again) changes nothing and leaves the new name: it goes either way.
  unlink(fresh.c_str());
  return renamed;
}

}  // namespace

std::string PartitionImagePath(const std::string& state_dir, const std::string& partition) {
  return state_dir + "/" + kPartitionsDir + "/" + partition + ".img";
}

std::optional<StoredImage> ReadStoredImage(const std::string& state_dir, const std::string& partition) {
  if (partition.empty() || partition.find_first_of("/\\") != std::string::npos || partition[0] == '.') return std::nullopt;
  // O_NOFOLLOW refuses a symlink in place of the image file.
  UniqueFd fd(open(PartitionImagePath(state_dir, partition).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  StoredImage image;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  // Hashes in 1 MiB reads, so the whole image is never held in memory.
  std::vector<char> buffer(1 << 20);
  ssize_t n;
  while ((n = read(fd.get(), buffer.data(), buffer.size())) > 0) {
    EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n));
    image.size += static_cast<uint64_t>(n);
  }
  fd.Reset();
  EVP_DigestFinal_ex(context, digest, nullptr);
  EVP_MD_CTX_free(context);
  // A read error, even after some data was read, gives nullopt and drops the partial hash.
  if (n < 0) return std::nullopt;
  for (unsigned char byte : digest) {
    char hex[3];
    // Each digest byte becomes two lowercase hex digits, 64 characters in all.
    snprintf(hex, sizeof hex, "%02x", byte);
    image.sha256 += hex;
  }
  return image;
}

uint32_t MaxDownloadSize(const PhoneProfile& profile) {
  auto found = profile.bootloader.find("max-download-size");
  // A missing key gives 0, and so does text that is not a decimal number. Handle then refuses
  // every download, because it also refuses size 0. For example, "536870912" gives 0x20000000.
  return found == profile.bootloader.end() ? 0 : static_cast<uint32_t>(strtoul(found->second.c_str(), nullptr, 10));
}

bool Download::Begin(uint32_t size) {
  // Any earlier download and its file go first, so a connection holds at most one download file.
  Discard();
  std::string dir = state_dir_ + "/" + kBootloaderDir;
  if (!MakeDirectory(dir)) return false;
  std::string pattern = dir + "/download.XXXXXX";
  // mkostemp writes the real name into `pattern` in place, which is why `pattern` then becomes
  // path_.
  fd_.Reset(mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd_.valid()) return false;
  path_ = pattern;
  size_ = size;
  received_ = 0;
  return true;
}

bool Download::Append(const char* bytes, size_t size) {
  // received_ never exceeds size_, so this check cannot overflow. With size_ 10 and received_ 8,
  // appending 3 bytes is refused, and the download is kept.
  if (!fd_.valid() || size > size_ - received_) return false;
  while (size > 0) {
    ssize_t n = write(fd_.get(), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Any failed write other than EINTR drops the whole download, not just this chunk.
      Discard();
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    received_ += static_cast<uint32_t>(n);
  }
  return true;
}

void Download::Discard() {
  fd_.Reset();
  // A flashed image is a hard link to this file, so unlinking the download here leaves the stored
  // image in place.
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
  size_ = received_ = 0;
}

Bootloader::Bootloader(std::string state_dir, PhoneProfile profile, std::string serial)
    : state_dir_(std::move(state_dir)), profile_(std::move(profile)), serial_(std::move(serial)) {}

std::string Bootloader::Setting(const char* key) const {
  auto found = profile_.bootloader.find(key);
  return found == profile_.bootloader.end() ? "" : found->second;
}

// Only a slot-count of exactly "2" counts as slotted.
bool Bootloader::HasSlots() const { return Setting("slot-count") == "2"; }

// The stored file decides only when it holds exactly "yes" or "no", with nothing more, such as a
// newline. Otherwise the profile's "unlocked" setting decides.
bool Bootloader::Unlocked() const {
  std::string stored;
  UniqueFd fd(open((state_dir_ + "/" + kUnlockedFile).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.valid()) {
    char text[8];
    ssize_t n = read(fd.get(), text, sizeof text);
    if (n > 0) stored.assign(text, static_cast<size_t>(n));
  }
  if (stored == "yes" || stored == "no") return stored == "yes";
  return Setting("unlocked") == "yes";
}

const Partition* Bootloader::Find(const std::string& name) const {
  auto found = profile_.partitions.find(name);
  return found == profile_.partitions.end() ? nullptr : &found->second;
}

std::optional<std::string> Bootloader::Variable(const std::string& name) const {
  if (name == "version") return "0.4";
  if (name == "product") {
    std::string product = Setting("product");
    if (!product.empty()) return product;
    auto device = profile_.values.find("ro.product.device");
    // With no product setting, the value falls back to ro.product.device, then to an empty value
    // rather than nullopt.
    return device == profile_.values.end() ? "" : device->second;
  }
  if (name == "serialno") return serial_;
  if (name == "version-bootloader" || name == "version-baseband" || name == "secure") return Setting(name.c_str());
  if (name == "unlocked") return Unlocked() ? "yes" : "no";
  if (name == "max-download-size") return Hex(MaxDownloadSize(profile_), 8);
  if (name == "is-userspace") return "no";
  // A profile without slots sends these names on to the colon check below, which gives nullopt.
  if (HasSlots() && (name == "slot-count" || name == "current-slot")) return Setting(name.c_str());
  size_t colon = name.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string kind = name.substr(0, colon), partition = name.substr(colon + 1);
  // has-slot:boot is "yes" when boot_a exists and "no" when only boot exists.
  if (kind == "has-slot") {
    if (Find(partition + "_a") != nullptr) return "yes";
    if (Find(partition) != nullptr) return "no";
    return std::nullopt;
  }
  const Partition* found = Find(partition);
  if (found == nullptr) return std::nullopt;
  // A size is shown as 16 hex digits, for example 0x0000000004000000.
  if (kind == "partition-size") return Hex(found->size, 16);
  if (kind == "partition-type") return found->type;
  if (kind == "is-logical") return "no";
  return std::nullopt;
}

std::vector<std::string> Bootloader::AllVariables() const {
  std::vector<std::string> lines;
  std::vector<std::string> names = {"version", "product", "serialno", "version-bootloader", "version-baseband",
                                    "secure", "unlocked", "max-download-size", "is-userspace"};
  if (HasSlots()) names.insert(names.end(), {"slot-count", "current-slot"});
  for (const auto& [partition, _] : profile_.partitions)
    for (const char* kind : {"partition-size:", "partition-type:"}) names.push_back(kind + partition);
  // A variable with no value gives "NAME:". Partition lines follow the map's order of names.
  for (const std::string& name : names) lines.push_back(name + ":" + Variable(name).value_or(""));
  return lines;
}

Reply Bootloader::Flash(const std::string& partition, const Download& download) {
  // The checks run in this order: lock, partition, a complete download, then a size that fits. The
  // first one that fails decides the message.
  if (!Unlocked()) return Fail("Flashing is not allowed in Lock State");
  const Partition* found = Find(partition);
  if (found == nullptr) return Fail("partition does not exist");
  if (!download.complete()) return Fail("no image downloaded");
  if (download.size() > found->size) return Fail("size too large");
  // The image is hard-linked, so the download stays with the connection and can be flashed again
  // elsewhere.
  if (!StoreImage(state_dir_, partition, download.path())) return Fail("cannot store the image");
  return Okay();
}

Reply Bootloader::Erase(const std::string& partition) {
  if (!Unlocked()) return Fail("Erasing is not allowed in Lock State");
  if (Find(partition) == nullptr) return Fail("partition does not exist");
  // Erasing leaves an empty image, not a missing one, so ReadStoredImage reports size 0.
  if (!StoreImage(state_dir_, partition, "")) return Fail("cannot erase the partition");
  return Okay();
}

Reply Bootloader::Flashing(const std::string& action) {
  if (action != "lock" && action != "unlock") return Fail("unknown command");
  bool unlock = action == "unlock";
  if (Unlocked() == unlock) return Fail(unlock ? "Device already unlocked" : "Device already locked");
  // As a phone does, a change of the lock wipes the user's data.
  if (Find("userdata") != nullptr && !StoreImage(state_dir_, "userdata", "")) return Fail("cannot wipe userdata");
  const char* value = unlock ? "yes" : "no";
  if (!MakeDirectory(state_dir_ + "/" + kBootloaderDir) ||
      !phone_state::ReplaceFile(state_dir_ + "/" + kUnlockedFile, value, strlen(value)))
    return Fail("cannot store the lock state");
  return Okay();
}

Reply Bootloader::Oem(const std::string& argument) const {
  // The name runs up to the first space, and the rest is ignored. The reply is the profile's fixed
  // text, sent as one INFO line.
  std::string name = argument.substr(0, argument.find(' '));
  auto found = profile_.bootloader.find("oem." + name);
  if (name.empty() || found == profile_.bootloader.end()) return Fail("unknown command");
  Reply reply = Okay();
  reply.info.push_back(found->second);
  return reply;
}

Reply Bootloader::Handle(const Command& command, const Download& download) {
  switch (command.verb) {
    case Verb::kGetvar: {
      if (command.argument == "all") {
        Reply reply = Okay();
        reply.info = AllVariables();
        return reply;
      }
      std::optional<std::string> value = Variable(command.argument);
      return value ? Okay(*value) : Fail("Variable not found");
    }
    case Verb::kDownload: {
      std::optional<uint32_t> size = ParseDownloadSize(command.argument);
      // A size of 0, or one that does not parse, is refused.
      if (!size || *size == 0) return Fail("invalid download size");
      if (*size > MaxDownloadSize(profile_)) return Fail("data too large");
      // DATA carries the size as 8 hex digits without "0x": 4096 gives "00001000". Handle does not
      // begin the download; its caller does, on seeing DATA.
      Reply reply{{}, "DATA", Hex(*size, 8).substr(2)};
      reply.data_size = *size;
      return reply;
    }
    case Verb::kFlash: return Flash(command.argument, download);
    case Verb::kErase: return Erase(command.argument);
    case Verb::kFlashing: return Flashing(command.argument);
    // reboot and continue both restart the phone booted.
    case Verb::kReboot:
    case Verb::kContinue: {
      Reply reply = Okay();
      reply.then = Reply::Then::kBoot;
      return reply;
    }
    case Verb::kRebootBootloader: {
      Reply reply = Okay();
      reply.then = Reply::Then::kBootloader;
      return reply;
    }
    case Verb::kOem: return Oem(command.argument);
    // An unknown verb leaves the switch and falls through to the FAIL below.
    case Verb::kUnknown: break;
  }
  return Fail("unknown command");
}

}  // namespace sim::fastboot
