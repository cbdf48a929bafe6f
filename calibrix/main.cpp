#include "dispatch.h"

// The status's low 8 bits become the exit status: -1 is seen as 255.
int main(int argc, char* argv[]) { return calibrix_main(argc, argv); }
