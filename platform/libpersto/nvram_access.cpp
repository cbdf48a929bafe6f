#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nvram/nvram_file_service.h"
#include "nvram_store.h"
#include "phone_state.h"

#define NVRAM_EXPORT __attribute__((visibility("default")))

namespace {

NvramFileId Refused(int lid) { return NvramFileId{-1, lid, 0}; }

// Makes sure the record file exists with at least `bytes` bytes (zeros for a
// fresh phone).
bool EnsureRecord(const std::string& path, int bytes) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = fstat(fd, &status) == 0;
  if (ok && status.st_size < bytes) ok = ftruncate(fd, bytes) == 0;
  close(fd);
  return ok;
}

// A descriptor holding only the first half of the record, for the "short"
// rule.
int ShortCopy(const std::string& path, int bytes) {
  std::vector<char> data(static_cast<size_t>(bytes / 2));
  int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return -1;
  ssize_t n = read(source, data.data(), data.size());
  close(source);
  int fd = memfd_create("nvram-short", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (n > 0 && write(fd, data.data(), static_cast<size_t>(n)) != n) {
    close(fd);
    return -1;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" NVRAM_EXPORT NvramFileId NVM_GetFileDesc(int file_lid, int* rec_size, int* rec_num,
                                                      int is_read) {
  std::string state = phone_state::Directory();
  const nvram_store::Layout* layout = nvram_store::FindLayout(file_lid);
  if (state.empty() || layout == nullptr || rec_size == nullptr || rec_num == nullptr)
    return Refused(file_lid);
  nvram_store::Faults faults = nvram_store::ReadFaults(state, file_lid);
  if (faults.deny) return Refused(file_lid);

  int bytes = layout->record_size * layout->record_count;
  mkdir((state + "/" + nvram_store::kDirectory).c_str(), 0755);
  std::string path = nvram_store::RecordPath(state, file_lid);
  if (!EnsureRecord(path, bytes)) return Refused(file_lid);

  int fd;
  if (is_read && faults.short_record) {
    fd = ShortCopy(path, bytes);
  } else {
    // A descriptor opened the other way round makes every read (or write)
    // fail with EBADF, as a broken NVRAM service would.
    bool reads = is_read ? !faults.unreadable : faults.unwritable;
    fd = open(path.c_str(), (reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  }
  if (fd < 0) return Refused(file_lid);
  *rec_size = faults.size >= 0 ? faults.size : layout->record_size;
  *rec_num = faults.count >= 0 ? faults.count : layout->record_count;
  return NvramFileId{fd, file_lid, is_read ? 1 : 0};
}

extern "C" NVRAM_EXPORT bool NVM_CloseFileDesc(NvramFileId file_id) {
  if (file_id.iFileDesc < 0) return false;
  return close(file_id.iFileDesc) == 0;
}
