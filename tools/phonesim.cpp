// phonesim: runs commands on a persistent simulated phone and looks into it.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "sim/phone.h"
#include "sim/trace_html.h"
#include "phonesim_routes.h"
#include "bootloader.h"
#include "sim/adb_daemon.h"

namespace {

constexpr char kUsage[] =
    "usage: phonesim [--state DIR] [--scenario FILE] [--fast] -- COMMAND [ARGS...]\n"
    "       phonesim [--state DIR] [--scenario FILE] [--fast] --shell\n"
    "       phonesim [--state DIR] [--scenario FILE] [--fast] serve [--serial SERIAL] [--foreground]\n"
    "                [--adb [ADDR:]PORT [--adb-insecure]] [--fastboot [ADDR:]PORT] [--bootloader]\n"
    "                [--profile FILE] [--boot-time SECONDS]\n"
    "       phonesim [--state DIR] stop | status\n"
    "       phonesim [--state DIR] getprop [KEY] | setprop KEY VALUE\n"
    "       phonesim [--state DIR] nvram dump LID | nvram words LID | nvram seed LID HEX\n"
    "       phonesim [--state DIR] logcat [-d] [-c] [-B] [-b BUF] [-t N] [-f FILE] [-v FORMAT] [TAG[:P]...]\n"
    "       phonesim [--state DIR] trace [-c] | trace --html FILE [--compare OTHER]\n"
    "       phonesim [--state DIR] state KEY | reboot [bootloader] | reset\n"
    "       phonesim [--state DIR] [--fast] replay CAPTURE... [--scenario-out FILE] [-- COMMAND [ARGS...]]\n"
    "       phonesim [--state DIR] adb-trust PUBKEYFILE | partition NAME\n"
    "The phone's state is kept in DIR (default: $PHONESIM_HOME, else\n"
    "~/.local/state/phonesim) between runs, like a phone between station steps.\n"
    "While it is served, every command goes through the serving process.\n";

std::string DefaultStateDir() {
  if (const char* home = getenv("PHONESIM_HOME")) return home;
  const char* user_home = getenv("HOME");
  return std::string(user_home ? user_home : "/tmp") + "/.local/state/phonesim";
}

// Runs argv in the sandbox with the terminal's own standard streams.
int RunAttached(sim::Phone& phone, const std::vector<std::string>& argv) {
  std::vector<std::string> cmd = phone.SandboxCommand(argv);
  std::vector<char*> args;
  for (std::string& a : cmd) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    perror("phonesim: fork");
    return 1;
  }
  if (pid == 0) {
    execvp(args[0], args.data());
    perror("phonesim: bwrap");
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

int Trace(const sim::Phone& phone) {
  for (const sim::TraceEntry& e : phone.TraceWithOpens()) {
    if (e.node == "pause") {
      printf("%10.3f %5d pause %s %.3f s\n", e.time, e.pid, e.request.c_str(), e.pause);
      continue;
    }
    printf("%10.3f %s %s", e.time, e.node.c_str(), e.request.c_str());
    if (!e.in.empty()) printf(" in=%s", Printable(e.in).c_str());
    if (!e.out.empty()) printf(" out=%s", Printable(e.out).c_str());
    printf(" -> %d", e.result);
    if (e.error) printf(" (%s)", strerror(e.error));
    printf("\n");
  }
  return 0;
}

int Nvram(sim::Phone& phone, const std::vector<std::string>& args) {
  if (args.size() < 2) throw std::invalid_argument("nvram needs dump LID or seed LID HEX");
  int lid = std::stoi(args[1]);
  if (args[0] == "dump" && args.size() == 2) {
    std::vector<uint8_t> bytes = phone.ReadNvram(lid);
    for (size_t i = 0; i < bytes.size(); i += 16) {
      printf("%04zx:", i);
      for (size_t j = i; j < i + 16 && j < bytes.size(); ++j) printf(" %02x", bytes[j]);
      printf("\n");
    }
    return 0;
  }
  if (args[0] == "words" && args.size() == 2) {
    // Calibration records are little-endian signed 32-bit fields.
    std::vector<uint8_t> bytes = phone.ReadNvram(lid);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      int32_t word;
      memcpy(&word, bytes.data() + i, 4);
      printf("%s%d", i ? " " : "", word);
    }
    printf("\n");
    return 0;
  }
  if (args[0] == "seed" && args.size() == 3) {
    const std::string& hex = args[2];
    std::string digits;
    for (char c : hex)
      if (!isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2 != 0) throw std::invalid_argument("hex needs an even number of digits");
    std::vector<uint8_t> bytes = phone.ReadNvram(lid);
    if (digits.size() / 2 > bytes.size()) throw std::invalid_argument("more bytes than the record holds");
    for (size_t i = 0; i < digits.size(); i += 2) {
      size_t used = 0;
      unsigned long value = std::stoul(digits.substr(i, 2), &used, 16);
      if (used != 2) throw std::invalid_argument("not hex: " + digits.substr(i, 2));
      bytes[i / 2] = static_cast<uint8_t>(value);
    }
    phone.WriteNvram(lid, bytes);
    return 0;
  }
  throw std::invalid_argument("nvram needs dump LID, words LID or seed LID HEX");
}

constexpr int kUsageError = -1;

int Run(sim::Phone& phone, const Words& args) {
  if (args.empty()) throw std::invalid_argument("nothing to run after --");
  return RunAttached(phone, args);
}

int Shell(sim::Phone& phone, const Words&) {
  const char* shell = getenv("SHELL");
  return RunAttached(phone, {shell && *shell ? shell : "/bin/sh"});
}

// What the phone's own getprop prints.
int GetProperty(sim::Phone& phone, const Words& args) { return phone_commands::Getprop(phone.state_dir(), args); }

int SetProperty(sim::Phone& phone, const Words& args) {
  if (args.size() != 2) return kUsageError;
  phone.SetProperty(args[0], args[1]);
  return 0;
}

volatile sig_atomic_t logcat_stop = 0;

void StopLogcat(int) { logcat_stop = 1; }

// What the phone's own logcat prints. Following the log ends on Ctrl-C (or a
// closed pipe) with the phone closed properly, its testbed removed.
int LogcatVerb(sim::Phone& phone, const Words& args) {
  struct sigaction action = {};
  action.sa_handler = StopLogcat;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return phone_commands::Logcat(phone.state_dir(), args, &logcat_stop);
}

// The run as one HTML page; OTHER (another phone's state directory or a
// trace file) is drawn below it, on this phone's clock, with the first
// request that differs marked.
int TraceHtml(const sim::Phone& phone, const Words& args) {
  bool compare = args.size() == 4 && args[2] == "--compare";
  if (args.size() != 2 && !compare) return kUsageError;
  sim::TraceView run = sim::PhoneTraceView(phone);
  std::optional<sim::TraceView> other;
  if (compare) other = sim::LoadTraceView(args[3], phone.time_scale());
  std::string page = sim::RenderTraceHtml(run, other ? &*other : nullptr);
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  if (!(file << page) || !file.flush()) throw std::runtime_error("cannot write " + args[1]);
  return 0;
}

int TraceVerb(sim::Phone& phone, const Words& args) {
  if (args.size() == 1 && args[0] == "-c") {
    phone.ClearTrace();
    return 0;
  }
  if (!args.empty() && args[0] == "--html") return TraceHtml(phone, args);
  if (!args.empty()) return kUsageError;
  return Trace(phone);
}

// Non-persist. properties and the drivers' power states go; persist.
// properties, NVRAM, files and calibration values stay.
int Reboot(sim::Phone& phone, const Words& args) {
  if (!args.empty()) return kUsageError;
  phone.Reboot();
  return 0;
}

int DriverState(sim::Phone& phone, const Words& args) {
  if (args.size() != 1) return kUsageError;
  printf("%s\n", phone.drivers().State(args[0]).c_str());
  return 0;
}

// Lets the host whose adb key this is use the phone's debug bridge.
int AdbTrust(sim::Phone& phone, const Words& args) {
  if (args.size() != 1) return kUsageError;
  sim::TrustAdbKey(phone.state_dir(), args[0]);
  return 0;
}

// What the bootloader stored as a partition: its image's size and SHA-256.
int ShowPartition(sim::Phone& phone, const Words& args) {
  if (args.size() != 1) return kUsageError;
  std::optional<sim::fastboot::StoredImage> image = sim::fastboot::ReadStoredImage(phone.state_dir(), args[0]);
  if (!image) {
    fprintf(stderr, "phonesim: no image of partition %s was ever flashed\n", args[0].c_str());
    return 1;
  }
  printf("%s: %llu bytes, sha256 %s\n", args[0].c_str(), static_cast<unsigned long long>(image->size),
         image->sha256.c_str());
  return 0;
}

struct Verb {
  const char* name;
  int (*run)(sim::Phone& phone, const Words& args);
};

const Verb kVerbs[] = {
    {"--", Run},           {"--shell", Shell},   {"getprop", GetProperty}, {"setprop", SetProperty},
    {"nvram", Nvram},      {"logcat", LogcatVerb}, {"trace", TraceVerb},   {"state", DriverState},
    {"reboot", Reboot},    {"adb-trust", AdbTrust},  {"partition", ShowPartition},
};

// Verbs about the phone's life rather than what runs on it (phonesim_routes.cpp).
const char* const kLifeVerbs[] = {"reset", "serve", "stop", "status"};

bool KnownVerb(const std::string& verb) {
  for (const Verb& known : kVerbs)
    if (verb == known.name) return true;
  for (const char* known : kLifeVerbs)
    if (verb == known) return true;
  return false;
}

int RunVerb(sim::Phone& phone, const std::string& verb, const Words& args) {
  for (const Verb& known : kVerbs)
    if (verb == known.name) return known.run(phone, args);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  std::string state = DefaultStateDir();
  std::string scenario;
  bool fast = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--state" && i + 1 < argc) state = argv[++i];
    else if (arg == "--scenario" && i + 1 < argc) scenario = argv[++i];
    else if (arg == "--fast") fast = true;
    else if (arg == "-h" || arg == "--help") { fputs(kUsage, stdout); return 0; }
    else break;
  }
  if (i >= argc) {
    fputs(kUsage, stderr);
    return 2;
  }
  Invocation call{state, scenario, fast, argv[i], Words(argv + i + 1, argv + argc)};
  KeepCommandLine(argv);
  sim::SetProblemReporter(ReportLoudly);
  try {
    int status = call.verb == "replay" ? Replay(call, RunVerb)
                 : KnownVerb(call.verb)  ? Dispatch(call, RunVerb)
                                         : kUsageError;
    if (status != kUsageError) return status;
    fputs(kUsage, stderr);
    return 2;
  } catch (const std::exception& error) {
    fprintf(stderr, "phonesim: %s\n", error.what());
    return 2;
  }
}
