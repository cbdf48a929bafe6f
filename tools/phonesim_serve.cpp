// phonesim serve, adb-trust and partition (phonesim_serve.h). serve returns
// once the phone answers; the serving process goes on in the background,
// its messages in <state>/control/log.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "phonesim_serve.h"
#include "bootloader.h"
#include "sim/adb_daemon.h"
#include "sim/fastboot_daemon.h"
#include "sim/served_phone.h"

namespace {

sim::PhoneServer* running_server = nullptr;

void StopOnSignal(int) {
  if (running_server != nullptr) running_server->Stop();  // an eventfd write: safe here
}

// --adb [ADDR:]PORT and --adb-insecure.
struct AdbChoice {
  bool wanted = false;
  sim::AdbOptions options;
};

// --fastboot [ADDR:]PORT.
struct FastbootChoice {
  bool wanted = false;
  sim::FastbootOptions options;
};

// The phone's fronts besides its socket.
struct Fronts {
  AdbChoice adb;
  FastbootChoice fastboot;
};

double BootSeconds(const std::string& text) {
  char* end = nullptr;
  double seconds = strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600))
    throw std::invalid_argument("--boot-time takes seconds from 0 to 600, not \"" + text + "\"");
  return seconds;
}

sim::ServeOptions OptionsOf(const Invocation& call, bool* foreground, Fronts* fronts) {
  AdbChoice* adb = &fronts->adb;
  sim::ServeOptions options;
  options.state_dir = call.state;
  options.time_scale = call.fast ? 100 : 1;
  if (!call.scenario.empty()) options.scenario = ReadScenario(call.scenario);
  for (size_t i = 0; i < call.args.size(); ++i) {
    if (call.args[i] == "--serial" && i + 1 < call.args.size()) options.serial = call.args[++i];
    else if (call.args[i] == "--foreground") *foreground = true;
    else if (call.args[i] == "--adb" && i + 1 < call.args.size()) {
      bool insecure = adb->options.insecure;
      adb->options = sim::ParseAdbAddress(call.args[++i]);
      adb->options.insecure = insecure;
      adb->wanted = true;
    } else if (call.args[i] == "--adb-insecure") adb->options.insecure = true;
    else if (call.args[i] == "--profile" && i + 1 < call.args.size()) options.profile = sim::ReadProfile(call.args[++i]);
    else if (call.args[i] == "--boot-time" && i + 1 < call.args.size()) options.boot_seconds = BootSeconds(call.args[++i]);
    else if (call.args[i] == "--fastboot" && i + 1 < call.args.size()) {
      fronts->fastboot.options = sim::ParseFastbootAddress(call.args[++i]);
      fronts->fastboot.wanted = true;
    } else if (call.args[i] == "--bootloader") options.in_bootloader = true;
    else
      throw std::invalid_argument(
          "serve takes [--serial SERIAL] [--adb [ADDR:]PORT [--adb-insecure]] [--fastboot [ADDR:]PORT] [--bootloader] "
          "[--profile FILE] [--boot-time SECONDS] [--foreground]");
  }
  if (adb->options.insecure && !adb->wanted) throw std::invalid_argument("--adb-insecure goes with --adb [ADDR:]PORT");
  return options;
}

// The fronts a served phone has.
struct Running {
  std::unique_ptr<sim::AdbDaemon> adb;
  std::unique_ptr<sim::FastbootDaemon> fastboot;
};

void ServeUntilStopped(sim::PhoneServer& server, Running& running) {
  sim::AdbDaemon* adb = running.adb.get();
  running_server = &server;
  if (adb != nullptr) adb->Start();
  sim::FastbootDaemon* fastboot = running.fastboot.get();
  // After every restart: the bootloader's endpoint follows the phone, and
  // what adb's reverse forwards listened on in the phone is gone.
  if (fastboot != nullptr || adb != nullptr)
    server.WatchBootloader([fastboot, adb](bool in_bootloader) {
      if (fastboot != nullptr) fastboot->SetListening(in_bootloader);
      if (adb != nullptr) adb->PhoneRestarted();
    });
  struct sigaction stop = {};
  stop.sa_handler = StopOnSignal;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  server.Serve();
  server.WatchBootloader(nullptr);
  if (running.fastboot != nullptr) running.fastboot->Stop();
  if (adb != nullptr) adb->Stop();
  running_server = nullptr;
}

void Announce(FILE* to, const sim::PhoneServer& server, const Running& running, bool insecure) {
  const sim::AdbDaemon* adb = running.adb.get();
  fprintf(to, "serving %s as process %d, serial %s", server.state_dir().c_str(), static_cast<int>(getpid()),
          server.serial().c_str());
  if (adb != nullptr) fprintf(to, ", adb on %s:%u", adb->address().c_str(), adb->port());
  if (running.fastboot != nullptr)
    fprintf(to, ", fastboot on %s:%u", running.fastboot->address().c_str(), running.fastboot->port());
  fprintf(to, "\n");
  if (insecure) fprintf(to, "phonesim: adb authentication is off: any host may connect\n");
  fflush(to);
}

Running FrontsFor(const sim::PhoneServer& server, const sim::ServeOptions& options, const Fronts& fronts) {
  Running running;
  if (fronts.adb.wanted) running.adb = std::make_unique<sim::AdbDaemon>(server.state_dir(), fronts.adb.options);
  if (fronts.fastboot.wanted)
    running.fastboot = std::make_unique<sim::FastbootDaemon>(server.state_dir(), options.profile, server.serial(),
                                                             fronts.fastboot.options);
  return running;
}

// The background server: its own session, its streams to the phone's
// server log once it answers; `report` tells the caller how the start went.
[[noreturn]] void BecomeServer(const sim::ServeOptions& options, const Fronts& fronts, int report) {
  setsid();
  // Not the caller's streams: whoever reads them until they close (a shell's
  // $(...)) would wait for the phone's end. The sandbox started below keeps
  // the streams it is given.
  int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int stream = 0; stream < 3; ++stream) dup2(nothing, stream);
  FILE* out = fdopen(report, "w");
  try {
    sim::PhoneServer server(options);
    Running running = FrontsFor(server, options, fronts);
    std::string log = server.state_dir() + "/control/log";
    int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    dup2(file >= 0 ? file : nothing, 1);
    dup2(file >= 0 ? file : nothing, 2);
    Announce(stderr, server, running, fronts.adb.options.insecure);
    Announce(out, server, running, fronts.adb.options.insecure);
    fclose(out);
    ServeUntilStopped(server, running);
  } catch (const std::exception&) {
    // The message to the caller, who ends with the same status.
    int status = StatusOfCurrentException();
    fflush(stderr);
    try {
      throw;
    } catch (const std::exception& error) {
      fprintf(out, "phonesim: %s\n", error.what());
    }
    fclose(out);
    _exit(status);
  }
  _exit(0);
}

}  // namespace

int Serve(const Invocation& call) {
  bool foreground = false;
  Fronts fronts;
  sim::ServeOptions options = OptionsOf(call, &foreground, &fronts);
  if (foreground) {
    sim::PhoneServer server(options);
    Running running = FrontsFor(server, options, fronts);
    Announce(stdout, server, running, fronts.adb.options.insecure);
    ServeUntilStopped(server, running);
    return 0;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fflush(nullptr);
  pid_t child = fork();  // before any thread: the server's threads start in the child
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(report[0]);
    BecomeServer(options, fronts, report[1]);
  }
  close(report[1]);
  std::string said;
  char chunk[512];
  ssize_t n;
  while ((n = read(report[0], chunk, sizeof chunk)) > 0) said.append(chunk, static_cast<size_t>(n));
  close(report[0]);
  if (said.rfind("serving ", 0) == 0) {
    fputs(said.c_str(), stdout);
    return 0;
  }
  int status = 0;
  waitpid(child, &status, 0);
  fputs(said.empty() ? "phonesim: the server ended before it answered\n" : said.c_str(), stderr);
  return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : kExitFailed;
}

// Lets the host whose adb key this is use the phone's debug bridge.
int AdbTrust(sim::Phone& phone, const Words& args) {
    sim::TrustAdbKey(phone.state_dir(), args[0]);
  return 0;
}

// What the bootloader stored as a partition: its image's size and SHA-256.
int ShowPartition(sim::Phone& phone, const Words& args) {
    std::optional<sim::fastboot::StoredImage> image = sim::fastboot::ReadStoredImage(phone.state_dir(), args[0]);
  if (!image) {
    fprintf(stderr, "phonesim: no image of partition %s was ever flashed\n", args[0].c_str());
    return kExitNo;
  }
  printf("%s: %llu bytes, sha256 %s\n", args[0].c_str(), static_cast<unsigned long long>(image->size),
         image->sha256.c_str());
  return 0;
}

