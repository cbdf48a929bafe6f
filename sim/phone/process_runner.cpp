// Phone::Run: a program in the phone's sandbox with piped standard streams.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "phone/phone_impl.h"
#include "base/child_exit.h"
#include "base/unique_fd.h"

namespace sim {
namespace {

// The three pipes of a program's standard streams: the child's ends and ours.
struct StandardPipes {
  UniqueFd in_read, in_write, out_read, out_write, err_read, err_write;
};

// Starts `cmd` (bubblewrap) on the child's ends of `pipes`; its pid.
pid_t StartSandbox(std::vector<std::string>& cmd, const StandardPipes& pipes, bool own_group) {
  std::vector<char*> args;
  for (std::string& a : cmd) args.push_back(a.data());
  args.push_back(nullptr);
  // bubblewrap itself needs nothing of the environment: the program's is on
  // its command line.
  char* environment[] = {nullptr};
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A group of its own, so that the limit below ends everything it started.
    if (own_group) setpgid(0, 0);
    dup2(pipes.in_read.get(), 0);
    dup2(pipes.out_write.get(), 1);
    dup2(pipes.err_write.get(), 2);
    execvpe(args[0], args.data(), environment);
    _exit(127);
  }
  return pid;
}

// Feeds the program its input and collects its outputs until all three
// streams are closed. Past the limit the sandbox and whatever runs in it are
// killed; their streams then get a moment to close.
class StreamPump {
 public:
  using Clock = std::chrono::steady_clock;

  StreamPump(pid_t pid, const RunOptions& options, StandardPipes& pipes, RunResult* result)
      : pid_(pid), options_(options), pipes_(pipes), result_(result), limited_(options.limit_seconds > 0),
        deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(options.limit_seconds))) {}

  void Run() {
    if (options_.input.empty()) pipes_.in_write.Reset();
    while (pipes_.out_read.valid() || pipes_.err_read.valid() || pipes_.in_write.valid()) {
      int wait_ms = -1;
      if (!NextWait(&wait_ms)) break;
      pollfd fds[3] = {{pipes_.out_read.get(), POLLIN, 0},
                       {pipes_.err_read.get(), POLLIN, 0},
                       {pipes_.in_write.get(), POLLOUT, 0}};
      if (poll(fds, 3, wait_ms) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      Collect(fds[0], pipes_.out_read, result_->out);
      Collect(fds[1], pipes_.err_read, result_->err);
      Feed(fds[2]);
    }
  }

 private:
  // How long the next poll may wait (-1: for ever); false once the streams
  // had their moment after the kill.
  bool NextWait(int* wait_ms) {
    if (!limited_) return true;
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left > 0) {
        *wait_ms = static_cast<int>(left);
        return true;
      }
      if (result_->timed_out) return false;
      kill(-pid_, SIGKILL);
      result_->timed_out = true;
      deadline_ = Clock::now() + std::chrono::seconds(5);
    }
  }

  static void Collect(const pollfd& polled, UniqueFd& stream, std::string& into) {
    if (polled.fd < 0 || !(polled.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char chunk[4096];
    ssize_t n = read(polled.fd, chunk, sizeof chunk);
    if (n > 0) into.append(chunk, static_cast<size_t>(n));
    else stream.Reset();
  }

  void Feed(const pollfd& polled) {
    if (!pipes_.in_write.valid() || !(polled.revents & (POLLOUT | POLLERR | POLLHUP))) return;
    ssize_t n = write(polled.fd, options_.input.data() + written_, options_.input.size() - written_);
    if (n > 0) written_ += static_cast<size_t>(n);
    if (n <= 0 || written_ == options_.input.size()) pipes_.in_write.Reset();
  }

  const pid_t pid_;
  const RunOptions& options_;
  StandardPipes& pipes_;
  RunResult* result_;
  const bool limited_;
  Clock::time_point deadline_;
  size_t written_ = 0;
};

}  // namespace

RunResult Phone::Run(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) throw std::invalid_argument("nothing to run");
  std::vector<std::string> cmd = SandboxCommand(argv, options.env);
  RunResult result;
  pid_t pid;
  {
    StandardPipes pipes;
    if (!MakePipe(&pipes.in_read, &pipes.in_write) || !MakePipe(&pipes.out_read, &pipes.out_write) ||
        !MakePipe(&pipes.err_read, &pipes.err_write))
      throw std::runtime_error("pipe failed");
    pid = StartSandbox(cmd, pipes, options.limit_seconds > 0);
    pipes.in_read.Reset();
    pipes.out_write.Reset();
    pipes.err_write.Reset();
    signal(SIGPIPE, SIG_IGN);
    StreamPump(pid, options, pipes, &result).Run();
  }  // our ends close before the wait
  result.status = WaitForExit(pid);
  return result;
}

}  // namespace sim
