// Logs as a deliverable does and prints its pid, so tests can match entries:
//   log_probe <priority> <tag> <message> ...   one entry per triple, logged
//                                              through "%s"; tag "(null)" is
//                                              a null tag
//   log_probe format                           "count=%d name=%s\n", 42, "als"
//   log_probe long <bytes>                     a message of that many 'x'
//   log_probe burst <processes> <entries>      that many processes log at once,
//                                              each "<pid> <n>\n" + 600 'y', n
//                                              from 0
//   log_probe threads                          "main" from the main thread, then
//                                              "second" from a second thread
#include <android/log.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

int main(int argc, char** argv) {
  printf("%d\n", static_cast<int>(getpid()));
  fflush(stdout);
  if (argc == 2 && strcmp(argv[1], "format") == 0) {
    __android_log_print(ANDROID_LOG_INFO, "probe", "count=%d name=%s\n", 42, "als");
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "threads") == 0) {
    __android_log_print(ANDROID_LOG_INFO, "probe", "main");
    std::thread second([] { __android_log_print(ANDROID_LOG_INFO, "probe", "second"); });
    second.join();
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "long") == 0) {
    std::string text(static_cast<size_t>(atoi(argv[2])), 'x');
    __android_log_print(ANDROID_LOG_DEBUG, "probe", "%s", text.c_str());
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "burst") == 0) {
    int processes = atoi(argv[2]), entries = atoi(argv[3]);
    const std::string padding(600, 'y');
    // All start together, when the gate closes.
    int gate[2];
    if (pipe(gate) != 0) return 1;
    for (int p = 0; p < processes; ++p) {
      if (fork() != 0) continue;
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      for (int n = 0; n < entries; ++n)
        __android_log_print(ANDROID_LOG_DEBUG, "burst", "%d %d\n%s", static_cast<int>(getpid()), n,
                            padding.c_str());
      _exit(0);
    }
    close(gate[1]);
    while (wait(nullptr) > 0) {
    }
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
