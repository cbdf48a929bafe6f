#include "state_dir.h"

#include <filesystem>
#include <stdexcept>

#include "sim/phone.h"
#include "state_files.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

enum class Kind { kMissing, kEmpty, kPhone, kOther };

Kind KindOf(const std::string& dir) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(dir, error);
  if (status.type() == fs::file_type::not_found) return Kind::kMissing;
  if (!fs::is_directory(fs::status(dir, error))) return Kind::kOther;
  if (fs::exists(fs::path(dir) / kStateMarkerFile, error)) return Kind::kPhone;
  return fs::is_empty(dir, error) && !error ? Kind::kEmpty : Kind::kOther;
}

[[noreturn]] void Refuse(const std::string& dir, const char* action) {
  throw std::runtime_error("refusing to " + std::string(action) + " " + dir +
                           ": it is not a simulated phone's state directory (no " + kStateMarkerFile +
                           " file) and not empty; left untouched");
}

}  // namespace

void AdoptStateDir(const std::string& dir) {
  Kind kind = KindOf(dir);
  if (kind == Kind::kPhone) return;
  if (kind == Kind::kOther) Refuse(dir, "use");
  std::string error;
  if (!WriteWholeFile(dir + "/" + kStateMarkerFile,
                      "The state of a simulated phone; phonesim reset removes this directory.\n", &error))
    throw std::runtime_error(error);
}

bool HoldsPhone(const std::string& dir, const char* action) {
  Kind kind = KindOf(dir);
  if (kind == Kind::kOther) Refuse(dir, action);
  return kind == Kind::kPhone;
}

void RemovePhoneState(const std::string& dir) {
  Kind kind = KindOf(dir);
  if (kind == Kind::kMissing) return;
  if (kind == Kind::kOther) Refuse(dir, "remove");
  fs::remove_all(dir);
}

}  // namespace sim
