// Logs as a deliverable does and prints its pid, so tests can match entries:
//   log_probe <priority> <tag> <message> ...   one entry per triple, logged
//                                              through "%s"; tag "(null)" is
//                                              a null tag
//   log_probe format                           "count=%d name=%s\n", 42, "als"
//   log_probe long <bytes>                     a message of that many 'x'
#include <android/log.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  printf("%d\n", static_cast<int>(getpid()));
  fflush(stdout);
  if (argc == 2 && strcmp(argv[1], "format") == 0) {
    __android_log_print(ANDROID_LOG_INFO, "probe", "count=%d name=%s\n", 42, "als");
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "long") == 0) {
    std::string text(static_cast<size_t>(atoi(argv[2])), 'x');
    __android_log_print(ANDROID_LOG_DEBUG, "probe", "%s", text.c_str());
    return 0;
  }
  if ((argc - 1) % 3 != 0) {
    fprintf(stderr, "log_probe: priority, tag and message come in threes\n");
    return 2;
  }
  for (int i = 1; i + 2 < argc; i += 3) {
    const char* tag = strcmp(argv[i + 1], "(null)") == 0 ? nullptr : argv[i + 1];
    __android_log_print(atoi(argv[i]), tag, "%s", argv[i + 2]);
  }
  return 0;
}
