// phonesim's verbs on a phone of its own (phonesim_local.h).
#include "phonesim_local.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "phone_clock.h"
#include "sim/stored_driver_state.h"
#include "sim/trace_html.h"

extern char** environ;

namespace {

// `name` as execvp finds it on PATH; `name` itself when it has a '/' or
// nothing matches (the spawn then says so).
std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  if (name.find('/') != std::string::npos || path == nullptr) return name;
  for (const char* dir = path;; ++dir) {
    const char* end = strchrnul(dir, ':');
    std::string candidate = std::string(dir, end) + "/" + name;
    if (end != dir && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (*end == '\0') return name;
    dir = end;
  }
}

// Runs argv in the sandbox with the terminal's own standard streams.
int RunAttached(sim::Phone& phone, const std::vector<std::string>& argv) {
  std::vector<std::string> cmd = phone.SandboxCommand(argv);
  std::vector<char*> args;
  for (std::string& a : cmd) args.push_back(a.data());
  args.push_back(nullptr);
  // Spawned, not forked: this process's memory (the device emulation's
  // libraries and threads) is not copied for a child that only execs. Found
  // on PATH first, as execvp would: each miss of the spawn's own search
  // would cost an exec.
  std::string program = OnPath(args[0]);
  pid_t pid;
  int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
  if (error != 0) {
    fprintf(stderr, "phonesim: bwrap: %s\n", strerror(error));
    return 127;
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

volatile sig_atomic_t logcat_stop = 0;

void StopLogcat(int) { logcat_stop = 1; }

// The run as one HTML page; OTHER (another phone's state directory or a
// trace file) is drawn below it, on this phone's clock, with the first
// request that differs marked.
int TraceHtml(const sim::Phone& phone, const Words& args) {
  bool compare = args.size() == 4 && args[2] == "--compare";
  if (args.size() != 2 && !compare) return kWrongArguments;
  sim::TraceView run = sim::PhoneTraceView(phone);
  std::optional<sim::TraceView> other;
  if (compare) other = sim::LoadTraceView(args[3], phone.time_scale());
  std::string page = sim::RenderTraceHtml(run, other ? &*other : nullptr);
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  if (!(file << page) || !file.flush()) throw std::runtime_error("cannot write " + args[1]);
  return 0;
}

}  // namespace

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

int RunCommand(sim::Phone& phone, const Words& args) { return RunAttached(phone, args); }

int RunShell(sim::Phone& phone, const Words&) {
  const char* shell = getenv("SHELL");
  return RunAttached(phone, {shell && *shell ? shell : "/bin/sh"});
}

// What the phone's own getprop prints.
int GetProperty(sim::Phone& phone, const Words& args) { return phone_commands::Getprop(phone.state_dir(), args); }

int SetProperty(sim::Phone& phone, const Words& args) {
  if (args.size() != 2) return kWrongArguments;
  phone.SetProperty(args[0], args[1]);
  return 0;
}

// What the phone's own logcat prints. Following the log ends on Ctrl-C (or a
// closed pipe) with the phone closed properly, its testbed removed.
int LogcatVerb(sim::Phone& phone, const Words& args) {
  struct sigaction action = {};
  action.sa_handler = StopLogcat;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return phone_commands::Logcat(phone.state_dir(), args, &logcat_stop);
}

int TraceVerb(sim::Phone& phone, const Words& args) {
  if (args.size() == 1 && args[0] == "-c") {
    phone.ClearTrace();
    return 0;
  }
  if (!args.empty() && args[0] == "--html") return TraceHtml(phone, args);
  if (!args.empty()) return kWrongArguments;
  return Trace(phone);
}

// Non-persist. properties and the drivers' power states go; persist.
// properties, NVRAM, files and calibration values stay.
int Reboot(sim::Phone& phone, const Words& args) {
  if (!args.empty()) return kWrongArguments;
  phone.Reboot();
  return 0;
}

int DriverState(sim::Phone& phone, const Words& args) {
  if (args.size() != 1) return kWrongArguments;
  printf("%s\n", phone.drivers().State(args[0]).c_str());
  return 0;
}


int StoredDriverState(const std::string& state, const Words& args) {
  // What the drivers would start with, read from the state they keep,
  // without starting them.
  std::unique_ptr<sim::Phone> phone = sim::Phone::StateOnly(state, phone_clock_seconds(), 1);
  printf("%s\n", sim::StoredDriverState(phone->state_dir(), args[0]).c_str());
  return 0;
}

int RemoveState(const std::string& state, const Words&) {
  sim::RemovePhoneState(state);
  return 0;
}
