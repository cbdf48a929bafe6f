// phonesim replay: captures made on a phone as a scenario of the simulated
// phone, and the same command run on a fresh phone with it.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "phonesim_routes.h"
#include "sim/capture.h"

namespace {

// The scenario in a file of its own for the phone to read; removed at the end.
class ScenarioFile {
 public:
  explicit ScenarioFile(const std::string& text) {
    const char* dir = getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/phonesim-replay-XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("cannot create a scenario file in " + path_);
    bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!whole) {
      unlink(path_.c_str());
      throw std::runtime_error("cannot write the scenario to " + path_);
    }
  }
  ~ScenarioFile() { unlink(path_.c_str()); }
  ScenarioFile(const ScenarioFile&) = delete;
  ScenarioFile& operator=(const ScenarioFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int Replay(const Invocation& call, VerbRunner run_verb) {
  std::vector<std::string> captures;
  std::string scenario_out;
  Words command;
  bool run = false;
  for (size_t i = 0; i < call.args.size(); ++i) {
    const std::string& arg = call.args[i];
    if (arg == "--") {
      command.assign(call.args.begin() + static_cast<long>(i) + 1, call.args.end());
      run = true;
      break;
    }
    if (arg == "--scenario-out" && i + 1 < call.args.size()) scenario_out = call.args[++i];
    else if (arg.rfind("--", 0) == 0) return -1;
    else captures.push_back(arg);
  }
  if (captures.empty() || (run && command.empty())) return -1;
  if (run && !call.scenario.empty())
    throw std::invalid_argument("replay makes its own scenario; leave --scenario out");
  // The command needs drivers: everything below happens once, in the
  // program that runs them.
  if (run) HandOverToDrivers();

  std::vector<sim::Capture> read;
  for (const std::string& path : captures) read.push_back(sim::ReadCapture(path));
  const sim::Replay replay = sim::ReplayScenario(read);
  for (const std::string& line : replay.unplayable) fprintf(stderr, "phonesim: cannot play: %s\n", line.c_str());

  if (!scenario_out.empty()) {
    std::ofstream out(scenario_out, std::ios::binary | std::ios::trunc);
    out << replay.scenario;
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + scenario_out);
  } else if (!run) {
    fputs(replay.scenario.c_str(), stdout);
  }
  if (!run) return 0;
  // A fresh phone: what the last runs left in it would answer instead.
  Invocation reset{call.state, "", call.fast, "reset", {}};
  Dispatch(reset, run_verb);
  ScenarioFile file(replay.scenario);
  Invocation again{call.state, file.path(), call.fast, "--", command};
  return Dispatch(again, run_verb);
}
