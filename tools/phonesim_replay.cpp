// phonesim replay: captures made on a phone as a scenario of the simulated
// phone (phonesim_replay.h).
#include "phonesim_replay.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "sim/capture.h"

ScenarioFile::ScenarioFile(const std::string& text) {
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

ScenarioFile::~ScenarioFile() { unlink(path_.c_str()); }

ReplayRun PrepareReplay(const Invocation& call) {
  ReplayRun next;
  std::vector<std::string> captures;
  std::string scenario_out;
  bool run = false;
  for (size_t i = 0; i < call.args.size(); ++i) {
    const std::string& arg = call.args[i];
    if (arg == "--") {
      next.command.assign(call.args.begin() + static_cast<long>(i) + 1, call.args.end());
      run = true;
      break;
    }
    if (arg == "--scenario-out" && i + 1 < call.args.size()) scenario_out = call.args[++i];
    else if (arg.rfind("--", 0) == 0) next.status = kWrongArguments;
    else captures.push_back(arg);
  }
  if (next.status == kWrongArguments || captures.empty() || (run && next.command.empty())) {
    next.status = kWrongArguments;
    next.command.clear();
    return next;
  }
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
  if (run) next.file = std::make_unique<ScenarioFile>(replay.scenario);
  return next;
}
