// bench_rounds: a command held against its floor, both run in turn in the
// same run, so that a busy machine slows both alike.
//
//   bench_rounds ROUNDS [--repeat N] -- FLOOR [ARGS...] -- MEASURED [ARGS...]
//
// Each round runs FLOOR N times, then MEASURED N times (N = 1 by default),
// each with its output thrown away. Prints one line: the median over the
// rounds of the seconds per run of FLOOR and of MEASURED, then the median
// peak resident memory of one run of each, in KiB:
//   <floor s> <measured s> <floor KiB> <measured KiB>
// Exits 1 (naming the command) when a run fails, 2 on a usage error.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Run Spawn(const std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Run run;
  double start = Now();
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    fprintf(stderr, "bench_rounds: cannot start %s: %s\n", argv[0], strerror(error));
    return run;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = Now() - start;
  run.max_rss_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ok) fprintf(stderr, "bench_rounds: %s failed (status %d)\n", argv[0], status);
  return run;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

int Usage() {
  fputs("usage: bench_rounds ROUNDS [--repeat N] -- FLOOR [ARGS...] -- MEASURED [ARGS...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  int rounds = atoi(argv[1]);
  int repeat = 1;
  int i = 2;
  if (i + 1 < argc && strcmp(argv[i], "--repeat") == 0) {
    repeat = atoi(argv[i + 1]);
    i += 2;
  }
  if (rounds < 1 || repeat < 1 || i >= argc || strcmp(argv[i], "--") != 0) return Usage();
  std::vector<char*> commands[2];
  int which = 0;
  for (++i; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0 && which == 0) {
      which = 1;
      continue;
    }
    commands[which].push_back(argv[i]);
  }
  if (commands[0].empty() || commands[1].empty()) return Usage();
  for (std::vector<char*>& command : commands) command.push_back(nullptr);

  std::vector<double> seconds[2];
  std::vector<long> rss[2];
  for (int round = 0; round < rounds; ++round) {
    for (int c = 0; c < 2; ++c) {
      double total = 0;
      long peak = 0;
      for (int r = 0; r < repeat; ++r) {
        Run run = Spawn(commands[c]);
        if (!run.ok) return 1;
        total += run.seconds;
        peak = std::max(peak, run.max_rss_kib);
      }
      seconds[c].push_back(total / repeat);
      rss[c].push_back(peak);
    }
  }
  printf("%.9f %.9f %ld %ld\n", Median(seconds[0]), Median(seconds[1]), Median(rss[0]), Median(rss[1]));
  return 0;
}
