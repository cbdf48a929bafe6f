// The phone's stored state as tests see it: properties, NVRAM records,
// files under /mnt and /vendor, and the boot-mode file.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <stdexcept>

#include "nvram_store.h"
#include "phone/phone_impl.h"
#include "phone_state.h"
#include "property_store.h"
#include "state/phone_tree.h"
#include "state/state_files.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// Turns a failed WriteWholeFile into an exception carrying the error text it reported, so the
// phone's file setters either succeed or throw.
void Write(const std::string& path, const std::string& contents) {
  std::string error;
  if (!WriteWholeFile(path, contents, &error)) throw std::runtime_error(error);
}

std::string PropertyPath(const std::string& state_dir, const std::string& key) {
  return property_store::KeyPath(state_dir, key.c_str());
}

}  // namespace

std::string Phone::GetProperty(const std::string& key) const {
  return ReadWholeFile(PropertyPath(impl_->state_dir, key));
}

bool Phone::HasProperty(const std::string& key) const { return fs::exists(PropertyPath(impl_->state_dir, key)); }

void Phone::SetProperty(const std::string& key, const std::string& value) {
  // Names that are empty, start with a dot or contain a slash are refused: the reboot skips hidden
  // property names as writers' temporary files, and a slash would reach past the key's own name.
  if (key.empty() || key[0] == '.' || key.find('/') != std::string::npos)
    throw std::invalid_argument("bad property name " + key);
  if (!property_store::Write(impl_->state_dir, key.c_str(), value.data(), value.size()))
    throw std::runtime_error("cannot store property " + key + " in " + impl_->state_dir);
}

// The stored record is padded with zero bytes up to its layout's full size, so a record never
// written, or written short, reads as zeros in its tail; longer contents come back whole.
std::vector<uint8_t> Phone::ReadNvram(int lid) const {
  std::string bytes = ReadWholeFile(nvram_store::RecordPath(impl_->state_dir, lid));
  const nvram_store::Layout* layout = nvram_store::FindLayout(lid);
  if (layout == nullptr) throw std::invalid_argument("no NVRAM file " + std::to_string(lid));
  // Example: record_size 16 and record_count 4 give 64, so 10 stored bytes are followed by 54 zero
  // bytes.
  size_t size = static_cast<size_t>(layout->record_size * layout->record_count);
  if (bytes.size() < size) bytes.resize(size, '\0');
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void Phone::WriteNvram(int lid, const std::vector<uint8_t>& bytes) {
  if (nvram_store::FindLayout(lid) == nullptr) throw std::invalid_argument("no NVRAM file " + std::to_string(lid));
  // Replaced whole: a phone's programs may read the record meanwhile, and a
  // writer killed halfway leaves the old record, never half of the new one.
  std::string path = nvram_store::RecordPath(impl_->state_dir, lid);
  // Errors here are ignored because the folder may already exist; the ReplaceFile check below is
  // the one that throws.
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  if (!phone_state::ReplaceFile(path, bytes.data(), bytes.size())) throw std::runtime_error("cannot replace " + path);
}

// The backup is read from kBackupDirectory/<lid>.bin, so lid 7 gives 7.bin; unlike ReadNvram it
// checks no layout and pads nothing, so its size is whatever was stored.
std::vector<uint8_t> Phone::ReadNvramBackup(int lid) const {
  std::string bytes = ReadWholeFile(impl_->state_dir + "/" + nvram_store::kBackupDirectory + "/" +
                                    std::to_string(lid) + ".bin");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Each rule is appended as one line, and the file is created if missing; the "e" mode opens it
// close-on-exec, so programs started later do not inherit the descriptor.
void Phone::AddNvramFault(const std::string& rule) {
  std::string path = impl_->state_dir + "/" + nvram_store::kFaultsFile;
  FILE* file = fopen(path.c_str(), "ae");
  if (file == nullptr) throw std::runtime_error("cannot open " + path + ": " + strerror(errno));
  bool written = fprintf(file, "%s\n", rule.c_str()) >= 0;
  // fclose runs even after a failed fprintf, so the file is never left open, and either failure
  // throws.
  if (fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
}

// The first mount whose phone_path plus "/" prefixes the path is used, and the rest of the path is
// kept with its leading slash. For a mount "/mnt", "/mnt/a/b" becomes state_dir + "/" + state_path
// + "/a/b", while "/mnt" alone matches nothing and throws. Any "..", even inside a name like
// "a..b", is refused.
std::string Phone::HostPath(const std::string& phone_path) const {
  if (phone_path.find("..") != std::string::npos) throw std::invalid_argument("path leaves the phone: " + phone_path);
  for (const PhoneMount& mount : kPhoneMounts) {
    std::string root = std::string(mount.phone_path) + "/";
    if (phone_path.rfind(root, 0) == 0)
      return impl_->state_dir + "/" + mount.state_path + phone_path.substr(root.size() - 1);
  }
  throw std::invalid_argument("not a phone path: " + phone_path);
}

// These accessors all go through HostPath, so a path outside every mount throws instead of
// touching the host.
bool Phone::FileExists(const std::string& phone_path) const { return fs::exists(HostPath(phone_path)); }

std::string Phone::ReadFile(const std::string& phone_path) const { return ReadWholeFile(HostPath(phone_path)); }

void Phone::WriteFile(const std::string& phone_path, const std::string& contents) {
  Write(HostPath(phone_path), contents);
}

void Phone::RemoveFile(const std::string& phone_path) {
  std::error_code ignored;  // removing what is not there is fine
  fs::remove(HostPath(phone_path), ignored);
}

// An empty optional reaches the driver set as nullptr, which is distinct from an empty string.
void Phone::SetBootMode(const std::optional<std::string>& contents) {
  impl_->driver_set().SetBootMode(contents ? &*contents : nullptr);
}

}  // namespace sim
