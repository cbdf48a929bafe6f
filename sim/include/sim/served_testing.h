#pragma once
// What tests of served phones share: a phone served by phonesim for one
// test, and commands run with piped streams on it or on the host. Test code
// only (it uses GoogleTest).
//
//   sim::ServedForTest served;                       // phonesim serve, stopped at the end
//   sim::Captured run = sim::RunCaptured(served.phone(), {"getprop", "ro.serialno"});
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/phone.h"
#include "sim/served_phone.h"

namespace sim {

struct Captured {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> problems;  // served commands: what the drivers found
};

// Starts something with the given standard streams (the child's ends) and
// returns how to wait for its status; feeds `input` and collects both
// outputs until they close.
inline Captured Capture(const std::function<std::function<int(Captured&)>(int in, int out, int err)>& start,
                        const std::string& input) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) ADD_FAILURE() << "pipe";
  std::function<int(Captured&)> wait = start(in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) ADD_FAILURE() << "stdin not taken";
  close(in[1]);
  Captured result;
  int open_fds[2] = {out[0], err[0]};
  std::string* into[2] = {&result.out, &result.err};
  while (open_fds[0] >= 0 || open_fds[1] >= 0) {
    pollfd watch[2] = {{open_fds[0], POLLIN, 0}, {open_fds[1], POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (open_fds[i] < 0 || !watch[i].revents) continue;
      char chunk[4096];
      ssize_t n = read(open_fds[i], chunk, sizeof chunk);
      if (n > 0) {
        into[i]->append(chunk, static_cast<size_t>(n));
      } else {
        close(open_fds[i]);
        open_fds[i] = -1;
      }
    }
  }
  result.status = wait(result);
  return result;
}

// argv on the served phone; env empty: this process's environment.
inline Captured RunCaptured(const ServedPhone& phone, const std::vector<std::string>& argv,
                            const std::string& input = "", const std::vector<std::string>& env = {},
                            const std::string& cwd = "") {
  return Capture(
      [&](int in, int out, int err) {
        auto process = std::make_shared<ServedPhone::Process>(phone.Start({argv, env, cwd, in, out, err, false, {}}));
        return [process](Captured& result) {
          int status = process->Wait();
          result.problems = process->problems();
          return status;
        };
      },
      input);
}

// A program on the host (phonesim itself, say).
inline Captured RunHost(const std::vector<std::string>& argv, const std::string& input = "") {
  return Capture(
      [&](int in, int out, int err) {
        std::vector<char*> args;
        std::vector<std::string> words = argv;
        for (std::string& word : words) args.push_back(word.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        pid_t pid = -1;
        {
          // One start at a time: under emulation (qemu) a fork from one
          // thread while another forks can leave the child stuck before it
          // runs the program (seen with nine phonesims started at once).
          static std::mutex starting;
          std::lock_guard<std::mutex> one_at_a_time(starting);
          if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) ADD_FAILURE() << argv[0];
        }
        posix_spawn_file_actions_destroy(&actions);
        return [pid](Captured&) {
          int status = 0;
          waitpid(pid, &status, 0);
          return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        };
      },
      input);
}

inline std::string PhonesimPath() { return BuildDir() + "/bin/phonesim"; }

// A phone served by phonesim in a new state directory (or `state_dir`) for
// one test; stopped and removed at the end, whatever the test did to it.
// `wrapper`: a command that runs phonesim (its words go after the wrapper's).
class ServedForTest {
 public:
  explicit ServedForTest(const std::vector<std::string>& serve_args = {}, std::string state_dir = "",
                         const std::vector<std::string>& wrapper = {}) {
    if (state_dir.empty()) {
      char pattern[] = "/tmp/served-phone.XXXXXX";
      if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp";
      state_dir = pattern;
    }
    state_dir_ = state_dir;
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {PhonesimPath(), "--state", state_dir_});
    argv.insert(argv.end(), serve_args.begin(), serve_args.end());
    if (std::find(serve_args.begin(), serve_args.end(), "serve") == serve_args.end()) argv.push_back("serve");
    Captured served = RunHost(argv);
    EXPECT_EQ(served.status, 0) << served.err;
    phone_ = ServedPhone::Connect(state_dir_);
    if (!phone_) ADD_FAILURE() << "no phone served from " << state_dir_;
  }
  ~ServedForTest() {
    try {
      if (auto still = ServedPhone::Connect(state_dir_)) still->Stop();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "cannot stop the phone served from " << state_dir_ << ": " << error.what();
    }
    // What the phone's shell user left goes too (sim::RemovePhoneState).
    try {
      RemovePhoneState(state_dir_);
    } catch (const std::exception&) {
      std::error_code ignored;
      std::filesystem::remove_all(state_dir_, ignored);
    }
  }
  ServedForTest(const ServedForTest&) = delete;
  ServedForTest& operator=(const ServedForTest&) = delete;

  const ServedPhone& phone() const { return *phone_; }
  const std::string& state_dir() const { return state_dir_; }
  // Phonesim on this state: {"getprop", "x"} runs "phonesim --state DIR getprop x".
  Captured Phonesim(const std::vector<std::string>& args, const std::string& input = "") const {
    std::vector<std::string> argv = {PhonesimPath(), "--state", state_dir_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunHost(argv, input);
  }

 private:
  std::string state_dir_;
  std::optional<ServedPhone> phone_;
};

}  // namespace sim
