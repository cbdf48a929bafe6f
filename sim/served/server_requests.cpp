// The served phone's requests other than run: status, scenario, driver
// state, reset, reboot, stop.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "base/phone_users.h"
#include "property_store.h"
#include "server_impl.h"
#include "state/state_dir.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

void ReplyOk(int connection, const std::vector<std::string>& warnings = {}) {
  Message reply{"ok", {}};
  for (const std::string& warning : warnings) reply.Add("warning", warning);
  SendMessage(connection, reply);
}

// A factory-fresh phone in the same folder: everything but the marker and
// the control folder (whose lock and socket the server holds) goes.
void WipeState(const std::string& state_dir) {
  RemoveOverlays(state_dir);
  for (const auto& entry : fs::directory_iterator(state_dir)) {
    std::string name = entry.path().filename().string();
    std::string problem;
    if (name != kStateMarkerFile && name != kControlDir && !RemovePhoneTree(entry.path().string(), &problem))
      throw std::runtime_error(problem);
  }
}

}  // namespace

void MarkBootloader(const std::string& state_dir, bool in_bootloader) {
  std::string marker = ControlPath(state_dir, kBootloaderFile);
  if (in_bootloader) {
    UniqueFd made(open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  } else {
    unlink(marker.c_str());
  }
}

namespace {

// Every command is killed, the drivers go down, `change` is made to the
// stored state, and the phone comes up again, or stays down in its
// bootloader.
void Restart(PhoneServer::Impl& s, int connection, void (*change)(const std::string& state_dir),
             bool to_bootloader = false) {
  std::unique_lock<std::mutex> held(s.mu);
  if (s.stopping) throw std::runtime_error("the phone is stopping");
  s.CloseDoor(held);
  held.unlock();
  std::vector<std::string> problems = s.Halt();
  try {
    change(s.state_dir);
    if (!to_bootloader) s.Boot();
  } catch (...) {
    // No phone to serve: the server ends, and requests are turned away.
    s.Halt();
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.stopping = true;
    }
    s.OpenDoor();
    s.WakeToStop();
    throw;
  }
  // The bootloader's endpoint follows before the status says where the
  // phone is, so that whoever waits for the status finds it ready.
  s.TellBootloaderWatch(to_bootloader);
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (to_bootloader != s.in_bootloader)
      fprintf(stderr, to_bootloader ? "phonesim: the phone is in its bootloader until it is rebooted\n"
                                    : "phonesim: the phone leaves its bootloader\n");
    s.in_bootloader = to_bootloader;
    MarkBootloader(s.state_dir, to_bootloader);
  }
  s.OpenDoor();
  ReplyOk(connection, problems);
}

}  // namespace

void HandleStatus(PhoneServer::Impl& s, int connection, Received&) {
  bool in_bootloader;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    in_bootloader = s.in_bootloader;
  }
  Message reply{"phone", {}};
  reply.Add("pid", std::to_string(getpid())).Add("state", s.state_dir).Add("serial", s.serial);
  reply.Add("scale", NumberText(s.options.time_scale));
  if (in_bootloader) {
    SendMessage(connection, reply.Add("mode", "bootloader").Add("started", "0").Add("booted", "0"));
    return;
  }
  Inside inside(s);
  std::string booted;
  property_store::Read(s.state_dir, "sys.boot_completed", &booted);
  reply.Add("mode", "device").Add("started", NumberText(s.started())).Add("booted", booted == "1" ? "1" : "0");
  SendMessage(connection, reply);
}

void HandleScript(PhoneServer::Impl& s, int connection, Received& request) {
  Inside inside(s);
  try {
    s.phone->drivers().Script(request.message.Get("text"));
  } catch (const std::invalid_argument& bad) {
    ReplyError(connection, bad.what());
    return;
  }
  ReplyOk(connection, s.AfterCommand());
}

void HandleState(PhoneServer::Impl& s, int connection, Received& request) {
  Inside inside(s);
  SendMessage(connection, Message{"ok", {{"value", s.phone->drivers().State(request.message.Get("key"))}}});
}

void HandleReset(PhoneServer::Impl& s, int connection, Received&) { Restart(s, connection, WipeState); }

// A target "bootloader" or "fastboot" (as adb names them) leaves the phone
// in its bootloader; any other boots it.
void HandleReboot(PhoneServer::Impl& s, int connection, Received& request) {
  std::string target = request.message.Get("target");
  Restart(s, connection, RebootPhoneState, target == "bootloader" || target == "fastboot");
}

// The overlays the sandbox started with become writable, at once.
void HandleRemount(PhoneServer::Impl& s, int connection, Received&) {
  Inside inside(s);
  std::string problem;
  if (s.sandbox == nullptr || !s.sandbox->RemountWritable(&problem)) {
    ReplyError(connection, problem.empty() ? "no sandbox" : problem);
    return;
  }
  ReplyOk(connection);
}

void HandleStop(PhoneServer::Impl& s, int connection, Received&) {
  s.WakeToStop();
  std::unique_lock<std::mutex> held(s.mu);
  s.changed.wait(held, [&s] { return s.stopped; });
  std::vector<std::string> problems = s.last_problems;
  held.unlock();
  ReplyOk(connection, problems);
}

}  // namespace sim
