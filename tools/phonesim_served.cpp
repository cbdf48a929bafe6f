// phonesim's verbs on a served phone (phonesim_served.h).
#include "phonesim_served.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <string>

namespace {

// A command on the served phone with phonesim's own streams, environment
// and directory; the terminal's signals reach the command's process group.
int RunOnServedPhone(const sim::ServedPhone& phone, const Words& argv) {
  // Blocking the four signals before signalfd makes them wait on its descriptor instead of acting
  // on phonesim, so the loop below reads each one and passes it to the command's process group.
  sigset_t forwarded;
  sigemptyset(&forwarded);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&forwarded, signal);
  sigprocmask(SIG_BLOCK, &forwarded, nullptr);
  int signals = signalfd(-1, &forwarded, SFD_CLOEXEC);
  sim::ServedPhone::Process process = phone.Start(sim::ServedCommand{argv, {}, {}, 0, 1, 2, false, {}});
  for (;;) {
    pollfd watch[2] = {{process.fd(), POLLIN, 0}, {signals, POLLIN, 0}};
    // A poll that fails, such as one cut short by a signal, is simply tried again.
    if (poll(watch, 2, -1) < 0) continue;
    // Any event on the process's descriptor ends the loop before the signal descriptor is looked
    // at, so a signal arriving in the same round is not passed on.
    if (watch[0].revents) break;
    signalfd_siginfo info;
    // Only a whole signalfd_siginfo record forwards its signal number; a short read forwards
    // nothing.
    if (read(signals, &info, sizeof info) == sizeof info) process.Signal(static_cast<int>(info.ssi_signo));
  }
  int status = process.Wait();
  for (const std::string& problem : process.problems()) ReportLoudly(problem);
  close(signals);
  return status;
}

}  // namespace

int ServedCommand(const sim::ServedPhone& phone, const Words& args) { return RunOnServedPhone(phone, args); }

int ServedShell(const sim::ServedPhone& phone, const Words&) {
  const char* shell = getenv("SHELL");
  // An unset or empty SHELL runs /bin/sh, with no arguments.
  return RunOnServedPhone(phone, {shell && *shell ? shell : "/bin/sh"});
}

int ServedDriverState(const sim::ServedPhone& phone, const Words& args) {
  printf("%s\n", phone.DriverState(args[0]).c_str());
  return 0;
}

int ServedReset(const sim::ServedPhone& phone, const Words&) {
  phone.Reset();
  return 0;
}

// reboot [bootloader]: the served phone boots again, or stays in its
// bootloader until the next reboot.
int ServedReboot(const sim::ServedPhone& phone, const Words& args) {
  // With no argument Reboot gets an empty string and the phone boots; with "bootloader" it stays
  // there; any other single word returns kWrongArguments and nothing is rebooted.
  if (args.size() == 1 && args[0] != "bootloader") return kWrongArguments;
  phone.Reboot(args.empty() ? "" : args[0]);
  return 0;
}

int StopServed(const Invocation& call) {
  auto served = sim::ServedPhone::Connect(call.state);
  // No serving process for this state folder is the verb's answer no, kExitNo, not a failure.
  if (!served) {
    fprintf(stderr, "phonesim: the phone in %s is not served\n", call.state.c_str());
    return kExitNo;
  }
  for (const std::string& problem : served->Stop()) ReportLoudly(problem);
  return 0;
}

int ServedStatus(const Invocation& call) {
  auto served = sim::ServedPhone::Connect(call.state);
  if (!served) {
    printf("not served\n");
    return kExitNo;
  }
  sim::ServedStatus status = served->Status();
  printf("served by process %d, serial %s, time scale %g, %s\n", static_cast<int>(status.pid), status.serial.c_str(),
         status.time_scale,
         status.in_bootloader ? "in its bootloader" : status.booted ? "booted" : "booting");
  return 0;
}
