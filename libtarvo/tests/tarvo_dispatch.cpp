// A caller of the shared library as another deliverable would be: runs one
// operation through execute_cmd.
//   tarvo_dispatch <operation> <type> [first argument byte]
#include <stdio.h>
#include <stdlib.h>

#include "libtarvo/tarvo.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvo_dispatch <operation> <type> [byte]\n");
    return 2;
  }
  // Large and aligned enough for any operation's record.
  alignas(8) unsigned char argument[64] = {};
  if (argc > 3) argument[0] = static_cast<unsigned char>(strtol(argv[3], nullptr, 0));
  printf("rc=%d\n", execute_cmd(argv[1], argv[2], argument));
  return 0;
}
