#include "sim/fault_sweep.h"

#include <errno.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "nvram_store.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// Far beyond any run at the tests' time scale, also under sanitizers; a run
// still going then waits for something that never comes.
constexpr double kRunLimitSeconds = 60;

struct Fault {
  std::string name;
  std::string scenario_line;   // "" for an NVRAM rule
  std::string nvram_rule;      // "" for a driver request
};

// Driver requests in the order the run first made them, with how often.
std::vector<std::pair<std::string, int>> RequestsMade(const Phone& phone) {
  std::vector<std::pair<std::string, int>> made;
  for (const TraceEntry& entry : phone.Trace()) {
    // Reads of a node cannot be scripted to fail; pauses are no requests.
    if (entry.node == "pause" || entry.request == "read") continue;
    auto it = std::find_if(made.begin(), made.end(), [&](const auto& seen) { return seen.first == entry.request; });
    if (it == made.end()) made.emplace_back(entry.request, 1);
    else ++it->second;
  }
  return made;
}

// The NVRAM records as files: a record the service never opened has none.
std::map<int, std::vector<uint8_t>> RecordFiles(const Phone& phone) {
  std::map<int, std::vector<uint8_t>> records;
  for (const nvram_store::Layout& layout : nvram_store::kLayouts)
    if (fs::exists(nvram_store::RecordPath(phone.state_dir(), layout.lid)))
      records[layout.lid] = phone.ReadNvram(layout.lid);
  return records;
}

// The records a run created or changed.
std::vector<int> RecordsWritten(const std::map<int, std::vector<uint8_t>>& before,
                                const std::map<int, std::vector<uint8_t>>& after) {
  std::vector<int> lids;
  for (const auto& [lid, bytes] : after) {
    auto old = before.find(lid);
    if (old == before.end() || old->second != bytes) lids.push_back(lid);
  }
  return lids;
}

bool BackedUp(const Phone& phone) {
  fs::path backup = fs::path(phone.state_dir()) / nvram_store::kBackupDirectory;
  return fs::is_directory(backup) && !fs::is_empty(backup);
}

std::vector<std::string> NvramRulesFor(int lid) {
  const std::string record = std::to_string(lid) + " ";
  // Sizes that leave a caller no room (0, 1) or more than its buffer holds.
  return {record + "deny",   record + "unreadable", record + "unwritable", record + "short",
          record + "size 0", record + "size 1",     record + "size 65536", record + "count 0"};
}

std::vector<Fault> Plan(const SweptRun& subject, const Phone& learnt, const std::vector<int>& records) {
  std::vector<Fault> faults;
  const std::string errno_text = " errno " + std::to_string(EIO);
  for (const auto& [request, times] : RequestsMade(learnt)) {
    const std::string fail = "fail " + request + errno_text;
    faults.push_back({request + " first", fail, ""});
    if (times > 1) faults.push_back({request + " last", fail + " after " + std::to_string(times - 1), ""});
    faults.push_back({request + " always", fail + " always", ""});
  }
  std::vector<std::string> rules;
  for (int lid : records)
    for (const std::string& rule : NvramRulesFor(lid)) rules.push_back(rule);
  if (BackedUp(learnt)) rules.push_back("backup fail");
  for (const std::string& rule : subject.extra_nvram_rules)
    if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
  for (const std::string& rule : rules) faults.push_back({rule, "", rule});
  return faults;
}

// Runs the subject on a fresh phone with one fault (or none); the phone is
// kept for checks, and `written` gets the records the run wrote.
RunResult RunWith(const SweptRun& subject, const Fault& fault, std::unique_ptr<Phone>* kept,
                  std::vector<int>* written = nullptr) {
  auto phone = std::make_unique<Phone>();
  if (subject.prepare) subject.prepare(*phone);
  std::string scenario = subject.scenario;
  if (!fault.scenario_line.empty()) scenario += "\n" + fault.scenario_line;
  if (!scenario.empty()) phone->drivers().Script(scenario);
  if (!fault.nvram_rule.empty()) phone->AddNvramFault(fault.nvram_rule);
  const auto before = RecordFiles(*phone);
  RunOptions options;
  options.limit_seconds = kRunLimitSeconds;
  RunResult run = phone->Run(subject.argv, options);
  if (written != nullptr) *written = RecordsWritten(before, RecordFiles(*phone));
  *kept = std::move(phone);
  return run;
}

std::string Shown(const RunResult& run) {
  return "status " + std::to_string(run.status) + "\n--- standard output\n" + run.out +
         "--- standard error\n" + run.err;
}

// The sandbox reports a program killed by signal n as status 128 + n, as a
// shell does, so a program could mimic one by its own exit status. These are
// the signals a broken program dies of; the deliverables' own statuses are
// small negative codes and averages, none of them one of these.
bool CrashStatus(int status) {
  for (int signal : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGKILL, SIGSEGV, SIGSYS})
    if (status == 128 + signal) return true;
  return false;
}

// What went wrong with the program itself, or "".
std::string Breakdown(const RunResult& run) {
  if (run.timed_out) return "hangs (killed after " + std::to_string(static_cast<int>(kRunLimitSeconds)) + " s)";
  if (run.err.find("Sanitizer") != std::string::npos || run.err.find("runtime error:") != std::string::npos)
    return "has a sanitizer report";
  if (CrashStatus(run.status)) return "crashes (signal " + std::to_string(run.status - 128) + ")";
  return "";
}

}  // namespace

void SweepFaults(const SweptRun& subject) {
  SCOPED_TRACE(subject.label);
  std::unique_ptr<Phone> learnt;
  std::vector<int> written;
  const RunResult clean = RunWith(subject, {}, &learnt, &written);
  if (!Breakdown(clean).empty() || !subject.succeeded(clean)) {
    ADD_FAILURE() << subject.label << ": the run without faults does not succeed\n" << Shown(clean);
    return;
  }
  const std::vector<Fault> faults = Plan(subject, *learnt, written);
  learnt.reset();

  std::set<std::string> matched;
  for (const Fault& fault : faults) {
    std::unique_ptr<Phone> phone;
    const RunResult run = RunWith(subject, fault, &phone);
    const std::string where = subject.label + " with " + fault.name + ": ";
    const std::string broken = Breakdown(run);
    if (!broken.empty()) ADD_FAILURE() << where << "the program " << broken << "\n" << Shown(run);
    auto exception = std::find_if(subject.exceptions.begin(), subject.exceptions.end(),
                                  [&](const SweepException& e) { return e.fault == fault.name; });
    const bool success = subject.succeeded(run);
    if (exception == subject.exceptions.end()) {
      if (success) ADD_FAILURE() << where << "reports success for work it did not do\n" << Shown(run);
    } else {
      matched.insert(fault.name);
      if (exception->success_required && !success && broken.empty())
        ADD_FAILURE() << where << "should still succeed (" << exception->reason << ")\n" << Shown(run);
    }
    if (subject.check) {
      SCOPED_TRACE(where);
      subject.check(*phone, run, fault.name);
    }
  }
  for (const SweepException& exception : subject.exceptions)
    if (matched.count(exception.fault) == 0)
      ADD_FAILURE() << subject.label << ": the exception \"" << exception.fault << "\" (" << exception.reason
                    << ") names no fault of this run";
}

}  // namespace sim
