// Calls the property functions as a deliverable does, one line per step:
//   get <key>                 -> "<result> [<value>]"   (no default)
//   getd <key> <default>      -> "<result> [<value>]"
//   set <key> <value>         -> "<result>"
//   race <key> <reads>        -> "torn <t> changes <c>": a child keeps
//                                rewriting the key between two 91-byte values
//                                while this process reads it; t reads saw
//                                neither value, c reads saw a new one.
//   ro-race <setters> <rounds> -> "rounds <r> wrong <w>": each round, that
//                                many processes set one new ro. key at once,
//                                each to its own number; w rounds did not end
//                                with exactly one success whose value stayed.
#include <cutils/properties.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

void Get(const char* key, const char* default_value) {
  char value[PROPERTY_VALUE_MAX];
  memset(value, 'x', sizeof value);  // the result must be terminated by the call
  int result = property_get(key, value, default_value);
  printf("%d [%s]\n", result, value);
}

void Race(const char* key, int rounds) {
  const std::string first(PROPERTY_VALUE_MAX - 1, 'a'), second(PROPERTY_VALUE_MAX - 1, 'b');
  pid_t writer = property_set(key, first.c_str()) == 0 ? fork() : -1;
  if (writer < 0) {
    printf("race not started\n");
    return;
  }
  if (writer == 0) {
    for (int i = 0;; ++i) property_set(key, (i % 2 ? first : second).c_str());
  }
  // Counting starts once the writer is seen at work; a busy machine may
  // start it late.
  int torn = 0, changes = 0, counted = 0;
  std::string last = first;
  for (long i = 0; counted < rounds && i < 1000L * rounds; ++i) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, "");
    if (first != value && second != value) ++torn;
    if (last != value) ++changes;
    if (changes > 0) ++counted;
    last = value;
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  printf("torn %d changes %d\n", torn, changes);
}

// One round of the race: `setters` processes released together by closing a
// pipe; each exits 0 when its property_set succeeded.
bool OneWinner(const std::string& key, int setters) {
  int gate[2];
  if (pipe(gate) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < setters; ++i) {
    pid_t child = fork();
    if (child < 0) break;
    if (child == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      _exit(property_set(key.c_str(), std::to_string(i).c_str()) == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  int winners = 0, winner = -1;
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++winners;
      winner = static_cast<int>(i);
    }
  }
  char value[PROPERTY_VALUE_MAX];
  property_get(key.c_str(), value, "");
  return static_cast<int>(children.size()) == setters && winners == 1 && std::to_string(winner) == value;
}

void RoRace(int setters, int rounds) {
  int wrong = 0;
  for (int round = 0; round < rounds; ++round)
    if (!OneWinner("ro.t.race." + std::to_string(round), setters)) ++wrong;
  printf("rounds %d wrong %d\n", rounds, wrong);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    if (step == "get" && i + 1 < argc) {
      Get(argv[i + 1], nullptr);
      i += 1;
    } else if (step == "getd" && i + 2 < argc) {
      Get(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (step == "set" && i + 2 < argc) {
      printf("%d\n", property_set(argv[i + 1], argv[i + 2]));
      i += 2;
    } else if (step == "ro-race" && i + 2 < argc) {
      RoRace(atoi(argv[i + 1]), atoi(argv[i + 2]));
      i += 2;
    } else if (step == "race" && i + 2 < argc) {
      Race(argv[i + 1], atoi(argv[i + 2]));
      i += 2;
    } else {
      fprintf(stderr, "property_probe: bad step %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}
