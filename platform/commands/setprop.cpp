// The phone's setprop, in its /system/bin: sets a property as any program on
// the phone does, through the property library, with its rules (key, value
// length, ro. set once).
#include <cutils/properties.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: setprop NAME VALUE\n", stderr);
    return 1;
  }
  if (property_set(argv[1], argv[2]) != 0) {
    fprintf(stderr, "setprop: failed to set property '%s' to '%s'\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
