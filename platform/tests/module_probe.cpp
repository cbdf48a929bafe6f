// Loads a hardware module as the framework does:
//   module_probe <class> [<instance>]
// prints "result <r>" and, on success, "name <module name> dso <set|null>".
#include <hardware/hardware.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: module_probe <class> [<instance>]\n");
    return 2;
  }
  const hw_module_t* module = nullptr;
  int result = argc == 3 ? hw_get_module_by_class(argv[1], argv[2], &module)
                         : hw_get_module(argv[1], &module);
  printf("result %d\n", result);
  if (result == 0 && module != nullptr)
    printf("name %s dso %s\n", module->name, module->dso != nullptr ? "set" : "null");
  return 0;
}
