// phonesim serve, stop and status: a served phone's life from the command
// line. serve returns once the phone answers; the serving process goes on
// in the background, its messages in <state>/control/log.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "phonesim_routes.h"
#include "sim/served_phone.h"

namespace {

sim::PhoneServer* running_server = nullptr;

void StopOnSignal(int) {
  if (running_server != nullptr) running_server->Stop();  // an eventfd write: safe here
}

sim::ServeOptions OptionsOf(const Invocation& call, bool* foreground) {
  sim::ServeOptions options;
  options.state_dir = call.state;
  options.time_scale = call.fast ? 100 : 1;
  if (!call.scenario.empty()) options.scenario = ReadScenario(call.scenario);
  for (size_t i = 0; i < call.args.size(); ++i) {
    if (call.args[i] == "--serial" && i + 1 < call.args.size()) options.serial = call.args[++i];
    else if (call.args[i] == "--foreground") *foreground = true;
    else throw std::invalid_argument("serve takes [--serial SERIAL] [--foreground]");
  }
  return options;
}

void ServeUntilStopped(sim::PhoneServer& server) {
  running_server = &server;
  struct sigaction stop = {};
  stop.sa_handler = StopOnSignal;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  server.Serve();
  running_server = nullptr;
}

void Announce(FILE* to, const sim::PhoneServer& server) {
  fprintf(to, "serving %s as process %d, serial %s\n", server.state_dir().c_str(), static_cast<int>(getpid()),
          server.serial().c_str());
  fflush(to);
}

// The background server: its own session, its streams to the phone's
// server log once it answers; `report` tells the caller how the start went.
[[noreturn]] void BecomeServer(const sim::ServeOptions& options, int report) {
  setsid();
  // Not the caller's streams: whoever reads them until they close (a shell's
  // $(...)) would wait for the phone's end. The sandbox started below keeps
  // the streams it is given.
  int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int stream = 0; stream < 3; ++stream) dup2(nothing, stream);
  FILE* out = fdopen(report, "w");
  try {
    sim::PhoneServer server(options);
    std::string log = server.state_dir() + "/control/log";
    int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    dup2(file >= 0 ? file : nothing, 1);
    dup2(file >= 0 ? file : nothing, 2);
    Announce(stderr, server);
    Announce(out, server);
    fclose(out);
    ServeUntilStopped(server);
  } catch (const std::exception& error) {
    fprintf(out, "phonesim: %s\n", error.what());
    fclose(out);
    _exit(2);
  }
  _exit(0);
}

}  // namespace

int Serve(const Invocation& call) {
  bool foreground = false;
  sim::ServeOptions options = OptionsOf(call, &foreground);
  if (foreground) {
    sim::PhoneServer server(options);
    Announce(stdout, server);
    ServeUntilStopped(server);
    return 0;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fflush(nullptr);
  pid_t child = fork();  // before any thread: the server's threads start in the child
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(report[0]);
    BecomeServer(options, report[1]);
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
  waitpid(child, nullptr, 0);
  fputs(said.empty() ? "phonesim: the server ended before it answered\n" : said.c_str(), stderr);
  return 2;
}

int StopServed(const Invocation& call) {
  auto served = sim::ServedPhone::Connect(call.state);
  if (!served) {
    fprintf(stderr, "phonesim: the phone in %s is not served\n", call.state.c_str());
    return 1;
  }
  for (const std::string& problem : served->Stop()) ReportLoudly(problem);
  return 0;
}

int ServedStatus(const Invocation& call) {
  auto served = sim::ServedPhone::Connect(call.state);
  if (!served) {
    printf("not served\n");
    return 1;
  }
  sim::ServedStatus status = served->Status();
  printf("served by process %d, serial %s, time scale %g\n", static_cast<int>(status.pid), status.serial.c_str(),
         status.time_scale);
  return 0;
}
