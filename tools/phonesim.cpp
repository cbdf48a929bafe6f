// phonesim: runs commands on a persistent simulated phone and looks into it.
// One table holds its verbs: their arguments, how each reaches the phone and
// which code runs it. main parses the command line, runs the verb and ends
// with its exit status (phonesim_verbs.h).
//
// How a verb reaches a phone: while a state is served, every verb goes
// through the serving process: commands run in its sandbox, driver requests
// (scenario, state, reset, reboot) are its own, and the verbs that only read
// or replace stored files (properties, NVRAM, log, trace) use the state on
// its clock. Otherwise phonesim opens a phone of its own, which no other
// process can serve or run meanwhile.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "phone_clock.h"
#include "phonesim_local.h"
#include "phonesim_replay.h"
#include "phonesim_serve.h"
#include "phonesim_served.h"
#include "phonesim_verbs.h"
#include "sim/phone.h"
#include "sim/served_phone.h"

namespace {

using PhoneVerb = int (*)(sim::Phone& phone, const Words& args);
using ServedVerb = int (*)(const sim::ServedPhone& phone, const Words& args);
using StoredVerb = int (*)(const std::string& state, const Words& args);
using WholeVerb = int (*)(const Invocation& call);

// How a verb reaches a phone that is not served.
enum class Unserved {
  kStoredFiles,  // the stored state only, no drivers (`stored`, else `phone` on the state); drivers with --scenario
  kDrivers,      // a phone with its drivers, in the program that runs them
};

// Where a verb runs: phonesim itself hands it, with the same command line,
// to the program that holds its code (phonesim_verbs.h).
enum class Program {
  kAny,      // any: phonesim itself for the stored state; the drivers program once drivers start
  kDrivers,  // libexec/phonesim_drivers: the phone's users (reset)
  kServer,   // libexec/phonesim_server: serving, the debug bridge's and the bootloader's code, libcrypto
};

constexpr int kAny = -1;

struct Verb {
  const char* name;
  int min_args, max_args;  // kAny: no upper bound
  const char* synopsis;    // --help: the verb's arguments
  const char* what;        // --help: what it does
  Program program;         // which of phonesim's programs runs it
  Unserved unserved;
  PhoneVerb phone;         // on a phone of phonesim's own, or a served phone's stored state
  ServedVerb served;       // on a served phone; null: `phone` on its stored state, on its clock
  StoredVerb stored;       // on a state nobody serves, without a scenario: no phone opened
  WholeVerb whole;         // instead of all the above: the verb finds its phone itself
  const char* too_few;     // the message when arguments are missing; null: the usage
};

int ServeVerb(const Invocation& call) { return Serve(call); }
int ReplayVerb(const Invocation& call);

const Verb kVerbs[] = {
    {"--", 1, kAny, "COMMAND [ARGS...]", "runs a command on the phone; ends with its exit status", Program::kAny,
     Unserved::kDrivers, RunCommand, ServedCommand, nullptr, nullptr, "nothing to run after --"},
    {"--shell", 0, kAny, "", "a shell ($SHELL, else /bin/sh) on the phone", Program::kAny, Unserved::kDrivers,
     RunShell, ServedShell, nullptr, nullptr, nullptr},
    {"serve", 0, kAny,
     "[--serial SERIAL] [--foreground] [--adb [ADDR:]PORT [--adb-insecure]]\n"
     "                [--fastboot [ADDR:]PORT] [--bootloader] [--profile FILE] [--boot-time SECONDS]",
     "serves the phone in the background: every verb goes through it", Program::kServer, Unserved::kDrivers,
     nullptr, nullptr, nullptr, ServeVerb, nullptr},
    {"stop", 0, 0, "", "stops the served phone", Program::kAny, Unserved::kStoredFiles, nullptr, nullptr, nullptr,
     StopServed, nullptr},
    {"status", 0, 0, "", "whether and how the phone is served", Program::kAny, Unserved::kStoredFiles, nullptr,
     nullptr, nullptr, ServedStatus, nullptr},
    {"getprop", 0, kAny, "[KEY]", "a property, or all (the phone's getprop)", Program::kAny, Unserved::kStoredFiles,
     GetProperty, nullptr, nullptr, nullptr, nullptr},
    {"setprop", 2, 2, "KEY VALUE", "sets a property", Program::kAny, Unserved::kStoredFiles, SetProperty, nullptr,
     nullptr, nullptr, nullptr},
    {"nvram", 0, 3, "dump LID | nvram words LID | nvram seed LID HEX",
     "an NVRAM record as hex or 32-bit fields; seed writes bytes into it", Program::kAny, Unserved::kStoredFiles,
     Nvram, nullptr, nullptr, nullptr, nullptr},
    {"logcat", 0, kAny, "[-d] [-c] [-B] [-b BUF] [-t N] [-f FILE] [-v FORMAT] [TAG[:P]...]",
     "the phone's log (the phone's logcat)", Program::kAny, Unserved::kStoredFiles, LogcatVerb, nullptr, nullptr,
     nullptr, nullptr},
    {"trace", 0, 4, "[-c] | trace --html FILE [--compare OTHER]", "every driver request and pause; -c clears",
     Program::kAny, Unserved::kStoredFiles, TraceVerb, nullptr, nullptr, nullptr, nullptr},
    {"state", 1, 1, "KEY", "a driver's state", Program::kAny, Unserved::kStoredFiles, DriverState, ServedDriverState,
     StoredDriverState, nullptr, nullptr},
    {"reboot", 0, 1, "[bootloader]", "restarts the phone (bootloader: only a served one)", Program::kAny,
     Unserved::kDrivers, Reboot, ServedReboot, nullptr, nullptr, nullptr},
    {"reset", 0, 0, "", "a factory-fresh phone", Program::kDrivers, Unserved::kStoredFiles, nullptr, ServedReset,
     RemoveState, nullptr, nullptr},
    {"replay", 1, kAny, "CAPTURE... [--scenario-out FILE] [-- COMMAND [ARGS...]]",
     "captures as a scenario; with a command, runs it on a fresh phone with it", Program::kAny,
     Unserved::kStoredFiles, nullptr, nullptr, nullptr, ReplayVerb, nullptr},
    {"adb-trust", 1, 1, "PUBKEYFILE", "lets the host with this adb key use the phone's debug bridge", Program::kServer,
     Unserved::kStoredFiles, AdbTrust, nullptr, nullptr, nullptr, nullptr},
    {"partition", 1, 1, "NAME", "size and SHA-256 of what was flashed to a partition", Program::kServer,
     Unserved::kStoredFiles, ShowPartition, nullptr, nullptr, nullptr, nullptr},
};

const Verb* FindVerb(const std::string& name) {
  for (const Verb& verb : kVerbs)
    if (name == verb.name) return &verb;
  return nullptr;
}

// The usage, from the table.
void PrintUsage(FILE* to) {
  fprintf(to, "usage: phonesim [--state DIR] [--scenario FILE] [--fast] VERB [ARGS...]\n");
  for (const Verb& verb : kVerbs)
    fprintf(to, "       phonesim ... %s%s%s\n", verb.name, *verb.synopsis ? " " : "", verb.synopsis);
  fprintf(to, "\nverbs:\n");
  for (const Verb& verb : kVerbs) fprintf(to, "  %-10s %s\n", verb.name, verb.what);
  fputs("\nThe phone's state is kept in DIR (default: $PHONESIM_HOME, else\n"
        "~/.local/state/phonesim) between runs, like a phone between station steps.\n"
        "While it is served, every command goes through the serving process.\n"
        "--scenario FILE scripts the drivers; --fast makes pauses 100 times shorter.\n"
        "\nexit status:\n"
        "  0    done\n"
        "  1    the verb's answer is no: status and stop (not served), partition (never flashed)\n"
        "  2    usage error: nothing was done\n"
        "  123  the phone's state refuses it: not a phone's folder, another user's, served or held elsewhere\n"
        "  125  it failed on the way (a file, the sandbox, the served phone)\n"
        "  --, --shell and replay ... -- end with the command's own status (128 + signal when killed).\n",
        to);
}

std::string DefaultStateDir() {
  if (const char* home = getenv("PHONESIM_HOME")) return home;
  const char* user_home = getenv("HOME");
  return std::string(user_home ? user_home : "/tmp") + "/.local/state/phonesim";
}

// The verb on the served phone: its own route, else its stored files on the
// served phone's clock.
int OnServedPhone(const Verb& verb, const sim::ServedPhone& phone, const Invocation& call) {
  // --fast is the served phone's own, chosen when it was served.
  if (!call.scenario.empty()) phone.Script(ReadScenario(call.scenario));
  if (verb.served != nullptr) return verb.served(phone, call.args);
  sim::ServedStatus status = phone.Status();
  auto view = sim::Phone::StateOnly(call.state, status.started, status.time_scale);
  return verb.phone(*view, call.args);
}

int OnOwnPhone(const Verb& verb, const Invocation& call) {
  bool files_only = verb.unserved == Unserved::kStoredFiles && call.scenario.empty();
  if (verb.stored != nullptr && (files_only || verb.phone == nullptr)) return verb.stored(call.state, call.args);
  std::unique_ptr<sim::Phone> phone;
  if (files_only) {
    phone = sim::Phone::StateOnly(call.state, phone_clock_seconds(), call.fast ? 100 : 1);
  } else {
    HandOverToDrivers();
    phone = std::make_unique<sim::Phone>(call.state);
    if (call.fast) phone->SetTimeScale(100);
    if (!call.scenario.empty()) phone->drivers().Script(ReadScenario(call.scenario));
  }
  return verb.phone(*phone, call.args);
}

// dispatch: the verb's arguments against the table, then its route.
int RunVerb(const Verb& verb, const Invocation& call) {
  int count = static_cast<int>(call.args.size());
  if (count < verb.min_args && verb.too_few != nullptr) throw std::invalid_argument(verb.too_few);
  if (count < verb.min_args || (verb.max_args != kAny && count > verb.max_args)) return kWrongArguments;
  // Once, before anything is done: that program does it all.
  if (verb.program == Program::kDrivers) HandOverToDrivers();
  if (verb.program == Program::kServer) HandOverToServer();
  if (verb.whole != nullptr) return verb.whole(call);
  if (auto served = sim::ServedPhone::Connect(call.state)) return OnServedPhone(verb, *served, call);
  return OnOwnPhone(verb, call);
}

// replay: the scenario, then with a command a fresh phone and the command
// on it, each as its own verb.
int ReplayVerb(const Invocation& call) {
  ReplayRun next = PrepareReplay(call);
  if (next.command.empty()) return next.status;
  RunVerb(*FindVerb("reset"), Invocation{call.state, "", call.fast, "reset", {}});
  return RunVerb(*FindVerb("--"), Invocation{call.state, next.file->path(), call.fast, "--", next.command});
}

}  // namespace

int main(int argc, char** argv) {
  Invocation call{DefaultStateDir(), "", false, "", {}};
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--state" && i + 1 < argc) call.state = argv[++i];
    else if (arg == "--scenario" && i + 1 < argc) call.scenario = argv[++i];
    else if (arg == "--fast") call.fast = true;
    else if (arg == "-h" || arg == "--help") {
      PrintUsage(stdout);
      return kExitDone;
    } else break;
  }
  const Verb* verb = i < argc ? FindVerb(argv[i]) : nullptr;
  if (verb == nullptr) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  call.verb = argv[i];
  call.args.assign(argv + i + 1, argv + argc);
  KeepCommandLine(argv);
  sim::SetProblemReporter(ReportLoudly);
  int status;
  try {
    status = RunVerb(*verb, call);
  } catch (const std::exception&) {
    return StatusOfCurrentException();
  }
  if (status != kWrongArguments) return status;
  PrintUsage(stderr);
  return kExitUsage;
}
