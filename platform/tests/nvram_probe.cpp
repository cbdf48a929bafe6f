// Uses the NVRAM service and backup as the deliverables do, one line per step:
//   read <lid>          "read <lid>: desc ok size <s> count <n> got <r> errno <e> data <hex> close <c>"
//   write <lid> <hex>   "write <lid>: desc ok size <s> count <n> put <r> errno <e> close <c>"
//   close <lid>         "close <lid>: <first close> <second close>" on one read identity
//   backup              "backup <result>"
// A refused identity prints "desc <d> size <s> count <n>" and ends the line.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nvram/nvram_file_service.h"

namespace {

constexpr size_t kLargestBuffer = 1 << 20;

std::string Hex(const std::vector<unsigned char>& bytes, size_t count) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

std::vector<unsigned char> Unhex(const char* text) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    bytes.push_back(static_cast<unsigned char>(strtoul(pair, nullptr, 16)));
  }
  return bytes;
}

// Prints the identity part of a line; false when the identity was refused.
bool Open(const char* step, int lid, int is_read, NvramFileId* id, size_t* bytes) {
  int rec_size = 0, rec_num = 0;
  *id = NVM_GetFileDesc(lid, &rec_size, &rec_num, is_read);
  printf("%s %d: desc ", step, lid);
  if (id->iFileDesc < 0) {
    printf("%d size %d count %d\n", id->iFileDesc, rec_size, rec_num);
    return false;
  }
  printf("ok size %d count %d", rec_size, rec_num);
  long long total = static_cast<long long>(rec_size) * rec_num;
  *bytes = total < 0 ? 0 : static_cast<size_t>(total) < kLargestBuffer ? static_cast<size_t>(total)
                                                                        : kLargestBuffer;
  return true;
}

void Read(int lid) {
  NvramFileId id;
  size_t bytes = 0;
  if (!Open("read", lid, 1, &id, &bytes)) return;
  std::vector<unsigned char> data(bytes);
  errno = 0;
  ssize_t got = read(id.iFileDesc, data.data(), bytes);
  int error = errno;
  printf(" got %zd errno %d data %s", got, error, Hex(data, got > 0 ? static_cast<size_t>(got) : 0u).c_str());
  printf(" close %d\n", NVM_CloseFileDesc(id) ? 1 : 0);
}

void Write(int lid, const char* hex) {
  NvramFileId id;
  size_t bytes = 0;
  if (!Open("write", lid, 0, &id, &bytes)) return;
  std::vector<unsigned char> data = Unhex(hex);
  errno = 0;
  ssize_t put = write(id.iFileDesc, data.data(), data.size());
  int error = errno;
  printf(" put %zd errno %d close %d\n", put, error, NVM_CloseFileDesc(id) ? 1 : 0);
}

void CloseTwice(int lid) {
  int rec_size = 0, rec_num = 0;
  NvramFileId id = NVM_GetFileDesc(lid, &rec_size, &rec_num, 1);
  int first = NVM_CloseFileDesc(id) ? 1 : 0;
  int second = NVM_CloseFileDesc(id) ? 1 : 0;
  printf("close %d: %d %d\n", lid, first, second);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    if (step == "read" && i + 1 < argc) {
      Read(atoi(argv[++i]));
    } else if (step == "write" && i + 2 < argc) {
      Write(atoi(argv[i + 1]), argv[i + 2]);
      i += 2;
    } else if (step == "close" && i + 1 < argc) {
      CloseTwice(atoi(argv[++i]));
    } else if (step == "backup") {
      printf("backup %d\n", FileOp_BackupToBinRegion_All() ? 1 : 0);
    } else {
      fprintf(stderr, "nvram_probe: bad step %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}
