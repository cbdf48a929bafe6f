// The phone's log, in its /system/bin: writes one entry to the phone's log
// through liblog, as a script on a phone does.
//   log [-p v|d|i|w|e|f] [-t TAG] MESSAGE...
// Priority i and tag "log" unless given; the words of the message are
// joined with blanks.
#include <android/log.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

constexpr char kUsage[] = "usage: log [-p v|d|i|w|e|f] [-t TAG] MESSAGE...\n";

int Refuse(const char* why) {
  fprintf(stderr, "log: %s\n%s", why, kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int priority = ANDROID_LOG_INFO;
  std::string tag = "log";
  int at = 1;
  for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; ++at) {
    if (strcmp(argv[at], "--") == 0) {
      ++at;
      break;
    }
    char option = argv[at][1];
    if ((option != 'p' && option != 't') || (argv[at][2] == '\0' && at + 1 == argc))
      return Refuse((std::string("unknown option ") + argv[at]).c_str());
    const char* value = argv[at][2] != '\0' ? argv[at] + 2 : argv[++at];
    if (option == 't') {
      tag = value;
      continue;
    }
    const char* letters = "vdiwef";
    const char* found = strlen(value) == 1 ? strchr(letters, value[0] | 0x20) : nullptr;
    if (found == nullptr) return Refuse("-p takes one of v d i w e f");
    priority = ANDROID_LOG_VERBOSE + static_cast<int>(found - letters);
  }
  if (at == argc) return Refuse("no message");
  std::string message = argv[at];
  for (++at; at < argc; ++at) message.append(" ").append(argv[at]);
  if (__android_log_write(priority, tag.c_str(), message.c_str()) < 0) {
    perror("log: cannot write to the log");
    return 1;
  }
  return 0;
}
