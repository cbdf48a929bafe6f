#include "file_pass.h"

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sealkeep_log.h"
#include "sealkeep_texts.h"

namespace sealkeep {

namespace {

// Length of the block being processed; shared by every pass in the process
// and reported when the final write fails.
int32_t g_block_length = 0;

// Reads up to `size` bytes at once (the kernel may hand them over in
// several pieces); the count read, or -1 when a read failed with nothing
// after it (errno set).
ssize_t ReadUpTo(int fd, unsigned char* image, size_t size) {
  size_t got = 0;
  while (got < size) {
    errno = 0;
    ssize_t piece = read(fd, image + got, size - got);
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) return got == 0 ? -1 : static_cast<ssize_t>(got);
    if (piece == 0) break;
    got += static_cast<size_t>(piece);
  }
  return static_cast<ssize_t>(got);
}

// Reads the file into `image` in one go, then passes each whole 16-byte
// block through `cipher` in file order. Callers and the log see what a
// block-by-block read would show: blocks before the point where the data
// ran out still reach the cipher, and the read error names the length and
// count of the block in which it ran out.
bool TransformInto(int fd, size_t size, bool encrypt, BlockCipher cipher, unsigned char* image) {
  ssize_t read_result = ReadUpTo(fd, image, size);
  int read_errno = errno;
  size_t available = read_result < 0 ? 0 : static_cast<size_t>(read_result);
  size_t offset = 0;
  while (offset < size) {
    size_t remaining = size - offset;
    int32_t length = static_cast<int32_t>(remaining < kCipherBlockSize ? remaining : kCipherBlockSize);
    g_block_length = length;
    if (available < offset + static_cast<size_t>(length)) {
      // A failed read reports -1 like the read call itself; running out
      // reports the bytes this block still got.
      int got = read_errno != 0 && available == offset ? -1 : static_cast<int>(available - offset);
      SEALKEEP_LOG_DEBUG(kMsgReadError, length, got, strerror(got < 0 ? read_errno : 0));
      return false;
    }
    // Deliberate: a short last block is written back as it was, never
    // passed to the cipher, whose blocks are 16 bytes. The cipher gets the
    // block in a zeroed working buffer, as it always has.
    if (static_cast<size_t>(length) == kCipherBlockSize) {
      unsigned char block[kWorkingBufferSize] = {};
      memcpy(block, image + offset, kCipherBlockSize);
      int32_t code = cipher(block);
      if (code != 0) {
        SEALKEEP_LOG_DEBUG(encrypt ? kMsgEncFailed : kMsgDecFailed, code);
        return false;
      }
      memcpy(image + offset, block, kCipherBlockSize);
    }
    offset += static_cast<size_t>(length);
  }
  return true;
}

// Best effort: the rename is durable once its directory is synced.
void SyncDirectoryOf(const std::string& path) {
  std::string copy = path;
  int fd = open(dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes the new image to a temporary file beside the original, with the
// original's owner and mode, syncs it and renames it over the original. A
// failure at any step leaves the original untouched.
bool ReplaceWhole(const char* path, const struct stat& original, const unsigned char* image,
                  size_t size) {
  // A symbolic link keeps pointing at the file it named.
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) {
    SEALKEEP_LOG_DEBUG(kMsgTempFileError, strerror(errno));
    return false;
  }
  std::string target = resolved;
  free(resolved);
  std::string temp = target + kTempSuffix;
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    SEALKEEP_LOG_DEBUG(kMsgTempFileError, strerror(errno));
    return false;
  }
  bool kept = fchown(fd, original.st_uid, original.st_gid) == 0 &&
              fchmod(fd, original.st_mode & 07777) == 0;
  if (!kept) {
    SEALKEEP_LOG_DEBUG(kMsgKeepOwnerModeError, strerror(errno));
  } else {
    errno = 0;
    ssize_t written = write(fd, image, size);
    if (written != static_cast<ssize_t>(size)) {
      SEALKEEP_LOG_DEBUG(kMsgWriteError, g_block_length, static_cast<int>(written),
                   static_cast<int>(size), strerror(errno));
      kept = false;
    } else if (fsync(fd) != 0) {
      SEALKEEP_LOG_DEBUG(kMsgSyncError, strerror(errno));
      kept = false;
    }
  }
  if (close(fd) != 0 && kept) {
    SEALKEEP_LOG_DEBUG(kMsgSyncError, strerror(errno));
    kept = false;
  }
  if (kept && rename(temp.c_str(), target.c_str()) != 0) {
    SEALKEEP_LOG_DEBUG(kMsgRenameError, strerror(errno));
    kept = false;
  }
  if (!kept) {
    unlink(temp.c_str());
    return false;
  }
  SyncDirectoryOf(target);
  return true;
}

}  // namespace

int32_t PassFile(const char* path, bool encrypt, BlockCipher cipher,
                 void (*after_size_query)(int fd)) {
  // Nothing is created: the mode is passed as the phone's callers always
  // have, and has no effect without O_CREAT.
  int fd = open(path, O_RDWR | O_CLOEXEC, 0660);
  if (fd < 0) {
    SEALKEEP_LOG_DEBUG(kMsgOpenError);
    return 0;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    SEALKEEP_LOG_DEBUG(kMsgFstatFail, strerror(errno));
    close(fd);
    return 0;
  }
  size_t size = static_cast<size_t>(status.st_size);
  // An empty file still gets an image, so that it is rewritten like any other.
  auto* image = static_cast<unsigned char*>(malloc(size > 0 ? size : 1));
  if (image == nullptr) {
    SEALKEEP_LOG_DEBUG(kMsgMallocFail, strerror(errno));
    close(fd);
    return 0;
  }
  if (after_size_query != nullptr) after_size_query(fd);
  bool done = TransformInto(fd, size, encrypt, cipher, image) &&
              ReplaceWhole(path, status, image, size);
  free(image);
  close(fd);
  if (!done) return 0;
  SEALKEEP_LOG_DEBUG(kMsgPassDone, encrypt ? 1 : 0);
  return 1;
}

int32_t EncDncFile(const NvramTables& tables, int32_t lid, bool encrypt,
                   const BlockCiphers& ciphers) {
  const NvramProtectEntry* entry = FindProtectEntry(tables, lid);
  if (entry == nullptr || entry->encrypt == 0) return 1;
  SEALKEEP_LOG_DEBUG(kMsgPassStart, encrypt ? 1 : 0, lid);
  SEALKEEP_LOG_DEBUG(kMsgTableLookup, lid);
  FilePathResult file = LookupFilePath(tables, lid);
  if (file.status == PathLookup::kOverMaximum) {
    SEALKEEP_LOG_DEBUG(kMsgOverMaximum, file.total);
    SEALKEEP_LOG_DEBUG(kMsgTableFail);
    return 0;
  }
  if (file.status == PathLookup::kNoFileEntry) {
    SEALKEEP_LOG_DEBUG(kMsgNoFileEntry, lid);
    SEALKEEP_LOG_DEBUG(kMsgTableFail);
    return 0;
  }
  return PassFile(file.path, encrypt, encrypt ? ciphers.encrypt : ciphers.decrypt);
}

}  // namespace sealkeep
