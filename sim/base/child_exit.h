#pragma once
// Waiting for a child of ours to end.
#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace sim {

// Waits (through interruptions) for `pid` to end: its exit status, or 128 + N
// when signal N ended it, as a shell says.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace sim
