#pragma once
// phonesim replay CAPTURE... [--scenario-out FILE] [-- COMMAND [ARGS...]]
// (phonesim_replay.cpp): captures made on a phone as a scenario of the
// simulated phone.
#include <memory>
#include <string>

#include "phonesim_verbs.h"

// The scenario in a file of its own for the phone to read; removed at the end.
class ScenarioFile {
 public:
  explicit ScenarioFile(const std::string& text);
  ~ScenarioFile();
  ScenarioFile(const ScenarioFile&) = delete;
  ScenarioFile& operator=(const ScenarioFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What is left to do once the captures are read: with `-- COMMAND`, run it
// on a fresh phone with the scenario in `file`.
struct ReplayRun {
  int status = kExitDone;  // kWrongArguments, or the status when nothing is left to run
  Words command;           // empty: nothing to run
  std::unique_ptr<ScenarioFile> file;
};

// Reads the captures, prints what cannot be played, writes the scenario
// (standard output or --scenario-out FILE) and says what runs next.
ReplayRun PrepareReplay(const Invocation& call);
