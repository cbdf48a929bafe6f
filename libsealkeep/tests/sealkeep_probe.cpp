// Host program that calls libsealkeep's exports on the phone, as an outside
// caller would, and prints each result on its own line.
//
//   sealkeep_probe [--file-size-limit <bytes>] <call>...
//     check <flag> <lid>      NVM_CheckWritePermission
//     enc <lid>               NVM_Enc_Dnc_File, encrypt
//     dec <lid>               NVM_Enc_Dnc_File, decrypt
//     pass <direction> <lid>  NVM_Enc_Dnc_File with that direction word
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "sealkeep/sealkeep.h"

int main(int argc, char** argv) {
  int next = 1;
  if (next + 1 < argc && strcmp(argv[next], "--file-size-limit") == 0) {
    // Writes past the limit come up short instead of killing the process.
    signal(SIGXFSZ, SIG_IGN);
    rlim_t bytes = strtoull(argv[next + 1], nullptr, 10);
    rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    next += 2;
  }
  while (next < argc) {
    const char* call = argv[next];
    if (strcmp(call, "check") == 0 && next + 2 < argc) {
      int flag = atoi(argv[next + 1]);
      int lid = atoi(argv[next + 2]);
      printf("check %d %d: %d\n", flag, lid, NVM_CheckWritePermission(flag, lid));
      next += 3;
    } else if (strcmp(call, "pass") == 0 && next + 2 < argc) {
      int direction = atoi(argv[next + 1]);
      int lid = atoi(argv[next + 2]);
      printf("pass %d %d: %d\n", direction, lid, NVM_Enc_Dnc_File(lid, direction));
      next += 3;
    } else if ((strcmp(call, "enc") == 0 || strcmp(call, "dec") == 0) && next + 1 < argc) {
      int lid = atoi(argv[next + 1]);
      printf("%s %d: %d\n", call, lid, NVM_Enc_Dnc_File(lid, call[0] == 'e'));
      next += 2;
    } else {
      fprintf(stderr,
              "usage: %s [--file-size-limit <bytes>]"
              " {check <flag> <lid> | enc <lid> | dec <lid> | pass <direction> <lid>}...\n",
              argv[0]);
      return 2;
    }
    fflush(stdout);
  }
  return 0;
}
