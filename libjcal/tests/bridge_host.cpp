// Calls the bridge's float-array methods on the phone through a stand-in
// environment, for the case a real VM does not show on demand: the array
// cannot be created. Prints one line per call:
//   bridge_host <acc|gyro> <array|no-array>
//   -> "<acc|gyro> null" or "<acc|gyro> x y z created=<n> set=<n>"
#include <stdio.h>
#include <string.h>

#include "fake_jni.h"
#include "native_methods.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bridge_host <acc|gyro> <array|no-array>\n");
    return 2;
  }
  bool gyro = strcmp(argv[1], "gyro") == 0;
  if (!gyro && strcmp(argv[1], "acc") != 0) return 2;
  FakeJni jni;
  jni.arrays_available = strcmp(argv[2], "no-array") != 0;
  jfloatArray array = gyro ? getGyroscopeConfig(jni.env(), nullptr)
                           : getGsensorConfig(jni.env(), nullptr);
  if (array == nullptr) {
    printf("%s null created=%d set=%d\n", argv[1], jni.arrays_created, jni.regions_set);
  } else {
    printf("%s %g %g %g created=%d set=%d\n", argv[1], jni.array[0], jni.array[1], jni.array[2],
           jni.arrays_created, jni.regions_set);
  }
  return 0;
}
