/*
 * Copies each NVRAM record file (name ending in .bin) from the phone's nvram folder into its
 * backup folder. Each copy replaces its target whole through phone_state::ReplaceFile. A scripted
 * backup_fail fault fails the call before anything is copied.
 */
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "nvram/nvram_file_service.h"
#include "nvram_store.h"
#include "phone_state.h"

#define BACKUP_EXPORT __attribute__((visibility("default")))

namespace {

bool CopyFile(const std::string& from, const std::string& to) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  std::string data;
  char chunk[4096];
  ssize_t n;
  while ((n = read(source, chunk, sizeof chunk)) > 0) data.append(chunk, static_cast<size_t>(n));
  close(source);
  // n is 0 only when the loop reached end of file; after a read error no copy is written.
  return n == 0 && phone_state::ReplaceFile(to, data.data(), data.size());
}

}  // namespace

extern "C" BACKUP_EXPORT bool FileOp_BackupToBinRegion_All() {
  std::string state = phone_state::Directory();
  if (state.empty()) return false;
  if (nvram_store::ReadFaults(state, 0).backup_fail) return false;
  std::string from = state + "/" + nvram_store::kDirectory;
  std::string to = state + "/" + nvram_store::kBackupDirectory;
  mkdir(to.c_str(), 0755);
  DIR* dir = opendir(from.c_str());
  if (dir == nullptr) return true;  // nothing written yet, nothing to copy
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    size_t length = strlen(entry->d_name);
    // Needs at least one character before ".bin", so a name that is just ".bin" is skipped.
    if (length < 5 || strcmp(entry->d_name + length - 4, ".bin") != 0) continue;
    // Copying goes on after a failure; ok ends false if any one file failed.
    ok = CopyFile(from + "/" + entry->d_name, to + "/" + entry->d_name) && ok;
  }
  closedir(dir);
  return ok;
}
