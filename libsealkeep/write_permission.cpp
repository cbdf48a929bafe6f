#include "write_permission.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "sealkeep_log.h"
#include "sealkeep_texts.h"

namespace sealkeep {

bool BootModeAllowsAllWrites(char first_byte) { return first_byte == '1' || first_byte == '5'; }

namespace {

char ReadBootModeFirstByte() {
  char head[3] = {};
  int fd = open(kBootModePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SEALKEEP_LOG_DEBUG(kMsgBootModeOpenFailed, kBootModePath);
    perror("");
    return '\0';
  }
  errno = 0;
  // Deliberate: an empty or unreadable file leaves a zero byte, which counts
  // as a closed mode, like a missing file.
  if (read(fd, head, sizeof head) <= 0) {
    SEALKEEP_LOG_DEBUG(kMsgBootModeReadFailed, kBootModePath);
    perror("");
    head[0] = '\0';
  }
  close(fd);
  return head[0];
}

}  // namespace

int32_t CheckWritePermission(bool flag, int32_t lid, const NvramTables& tables) {
  bool open_mode = BootModeAllowsAllWrites(ReadBootModeFirstByte());
  if (flag || open_mode) return 1;
  const NvramProtectEntry* entry = FindProtectEntry(tables, lid);
  if (entry == nullptr || entry->write_protect == 0) return 1;
  SEALKEEP_LOG_DEBUG(kMsgCannotWrite, kCheckWritePermissionName);
  return 0;
}

}  // namespace sealkeep
