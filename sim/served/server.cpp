// PhoneServer: takes a phone's state, keeps its drivers and sandbox up, and
// answers one request per connection on its socket.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "control_socket.h"
#include "phone/phone_impl.h"
#include "property_store.h"
#include "sandbox/sandbox.h"
#include "server_impl.h"
#include "sim/refused_state.h"
#include "state/state_dir.h"

namespace sim {
namespace {

struct Request {
  const char* verb;
  void (*handle)(PhoneServer::Impl& server, int connection, Received& request);
};

const Request kRequests[] = {
    {"run", HandleRun},       {"status", HandleStatus}, {"script", HandleScript}, {"state", HandleState},
    {"reset", HandleReset},   {"reboot", HandleReboot}, {"stop", HandleStop},
    {"remount", HandleRemount},
};

// The phone's own report, while it is taken down, goes to whoever asked.
std::mutex collect_mu;
// Points at Halt's local list only while Halt destroys the phone, and is null otherwise, so
// Collect drops problems reported at any other time.
std::vector<std::string>* collected = nullptr;

void Collect(const std::string& problem) {
  std::lock_guard<std::mutex> lock(collect_mu);
  if (collected != nullptr) collected->push_back(problem);
}

// A verb as it may be shown: short and printable.
std::string Shown(const std::string& verb) {
  std::string shown;
  // Keeps at most 40 characters and turns each byte outside 0x20..0x7e into '?', so "ru\nn" shows
  // as "ru?n".
  for (char c : verb.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return shown;
}

}  // namespace

std::string NumberText(double value) {
  char text[64];
  // With no format given, to_chars writes the shortest text that reads back to the same double,
  // with a '.' whatever the locale: 0.5 gives "0.5".
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

double TextNumber(const std::string& text) {
  double value = 0;
  // On text that does not start with a number, value stays 0. Text after a leading number is
  // ignored, so "2.5x" gives 2.5.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Always false, so a bool-returning caller can reply and fail in one statement.
bool ReplyError(int connection, const std::string& text) {
  SendMessage(connection, Message{"error", {{"text", text}}});
  return false;
}

void PhoneServer::Impl::Boot() {
  phone.reset(new Phone(state_dir, Phone::Kind::kServed));
  phone->SetTimeScale(options.time_scale);
  // An explicit serial overwrites the stored one. Otherwise a stored serial stays, and only a
  // phone with none gets DefaultSerial.
  if (!options.serial.empty()) phone->SetProperty(kSerialProperty, options.serial);
  else if (!phone->HasProperty(kSerialProperty)) phone->SetProperty(kSerialProperty, DefaultSerial(state_dir));
  serial = phone->GetProperty(kSerialProperty);
  // The identity is rebuilt from the profile and the serial just settled, so it is rewritten on
  // every boot.
  for (const auto& [key, value] : IdentityProperties(options.profile, serial)) phone->SetProperty(key, value);
  // As the bootloader tells the system: verity as this boot has it.
  phone->SetProperty("ro.boot.veritymode", VerityDisabled(state_dir) ? "disabled" : "enforcing");
  // A secure build (user, userdebug) has its shell user, and so the phone's
  // users. A phone whose sandbox died is no phone: it stops serving, and
  // the next call takes the state over.
  sandbox = std::make_unique<SandboxLauncher>(
      state_dir, testbed_dir(), BuildDir() + "/libexec/phone_launcher",
      [this] {
        fprintf(stderr, "phonesim: the phone's sandbox ended; the phone stops\n");
        // Only signals the eventfd: Serve's loop leaves, and the teardown happens there, not on
        // the sandbox's thread.
        WakeToStop();
      },
      phone->GetProperty("ro.secure") != "0");
  StartBootClock();
}

void PhoneServer::Impl::StartBootClock() {
  // Joins any earlier clock first, so a restart never leaves two clock threads. The stop flag is
  // cleared only after that join.
  StopBootClock();
  boot_clock_stop = false;
  // The phone's boot time is scaled to wall-clock time: 30 boot seconds at time scale 10 wait 3
  // real seconds.
  auto wait = std::chrono::duration<double>(options.boot_seconds / options.time_scale);
  boot_clock = std::thread([this, wait] {
    std::unique_lock<std::mutex> held(boot_mu);
    // wait_for returns true only when StopBootClock asked first; then neither boot property is
    // written.
    if (boot_cv.wait_for(held, wait, [this] { return boot_clock_stop; })) return;
    for (const char* key : {"dev.bootcomplete", "sys.boot_completed"})
      if (!property_store::Write(state_dir, key, "1", 1))
        fprintf(stderr, "phonesim: cannot set %s: the phone never says it has booted\n", key);
  });
}

void PhoneServer::Impl::StopBootClock() {
  {
    std::lock_guard<std::mutex> lock(boot_mu);
    // Set under boot_mu, so the clock thread cannot check the flag and then sleep past the notify.
    boot_clock_stop = true;
  }
  boot_cv.notify_all();
  if (boot_clock.joinable()) boot_clock.join();
}

std::vector<std::string> PhoneServer::Impl::Halt() {
  StopBootClock();
  sandbox.reset();
  std::vector<std::string> problems;
  // No phone after a boot into the bootloader, or when Halt already ran, as on Restart's failure
  // path. Then only an empty list comes back.
  if (phone == nullptr) return problems;
  problems = phone->impl_->drivers->TakeProblems();
  std::vector<std::string> more;
  {
    std::lock_guard<std::mutex> lock(collect_mu);
    collected = &more;
  }
  // Problems the phone reports while it is destroyed land in `more` instead of with the usual
  // reporter, which is restored right after.
  ProblemReporter before = SetProblemReporter(Collect);
  phone.reset();
  SetProblemReporter(before);
  {
    std::lock_guard<std::mutex> lock(collect_mu);
    collected = nullptr;
  }
  problems.insert(problems.end(), more.begin(), more.end());
  return problems;
}

// Both dereference phone unchecked: call them only while a phone is up.
double PhoneServer::Impl::started() const { return phone->impl_->started; }
const std::string& PhoneServer::Impl::testbed_dir() const { return phone->impl_->drivers->testbed_dir(); }

std::vector<std::string> PhoneServer::Impl::AfterCommand() {
  DriverSet& drivers = *phone->impl_->drivers;
  drivers.SaveState();
  return drivers.TakeProblems();
}

bool PhoneServer::Impl::Enter() {
  std::unique_lock<std::mutex> held(mu);
  // A closed door holds callers here until it reopens, unless the server is stopping. Stopping
  // wins, and then Enter returns false.
  changed.wait(held, [this] { return !closed || stopping; });
  if (stopping) return false;
  // Checked after the wait and under mu. Throwing leaves `inside` unchanged, so no Leave must
  // follow.
  if (in_bootloader) throw std::runtime_error("the phone is in its bootloader (phonesim reboot starts it)");
  ++inside;
  return true;
}

void PhoneServer::Impl::Leave() {
  std::lock_guard<std::mutex> lock(mu);
  --inside;
  changed.notify_all();
}

void PhoneServer::Impl::CloseDoor(std::unique_lock<std::mutex>& held) {
  // Precondition: `held` locks mu. A second closer, such as a concurrent Restart, waits until the
  // first reopens the door.
  changed.wait(held, [this] { return !closed; });
  closed = true;
  // mu is released around Shutdown, because the ending commands' handlers need mu in Leave to
  // lower `inside`.
  held.unlock();
  if (sandbox != nullptr) sandbox->Shutdown();  // every command ends: their requests leave
  held.lock();
  changed.wait(held, [this] { return inside == 0; });
}

void PhoneServer::Impl::OpenDoor() {
  std::lock_guard<std::mutex> lock(mu);
  closed = false;
  changed.notify_all();
}

void PhoneServer::Impl::Handle(UniqueFd owned) {
  const int connection = owned.get();
  Received request = ReceiveMessage(connection);
  try {
    if (request.kind == Received::kBad) {
      ReplyError(connection, request.problem);
    } else if (request.kind == Received::kMessage) {
      const Request* known = nullptr;
      for (const Request& candidate : kRequests)
        if (request.message.verb == candidate.verb) known = &candidate;
      if (known != nullptr) known->handle(*this, connection, request);
      else ReplyError(connection, "unknown verb \"" + Shown(request.message.verb) + "\"");
    }
  } catch (const std::exception& error) {
    // Handler exceptions, among them Inside's "the phone is stopping" and Enter's bootloader
    // refusal, become error replies on the same connection.
    ReplyError(connection, error.what());
  }
  // The erase and notify let Serve's final wait for an empty connection set finish.
  std::lock_guard<std::mutex> lock(mu);
  connections.erase(connection);
  owned.Reset();
  changed.notify_all();
}

PhoneServer::PhoneServer(const ServeOptions& options) : impl_(new Impl) {
  Impl& s = *impl_;
  s.options = options;
  RefuseOtherUsersState(options.state_dir, "serve");
  AdoptStateDir(options.state_dir);
  s.state_dir = std::filesystem::canonical(options.state_dir).string();
  // A run holding the lock is awaited in 10 ms steps. Another server, or a known serve role,
  // refuses at once; an unknown holder is retried.
  while ((s.state_lock = StateLock::TryTake(s.state_dir, StateRole::kServe)) == nullptr) {
    std::optional<StateHolder> holder = LockHolder(s.state_dir);
    if (holder && holder->known && holder->role == StateRole::kServe)
      throw RefusedState("refusing to serve " + s.state_dir + ": it is served by process " +
                               std::to_string(holder->pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a plain phone's run ends soon
  }
  // The counter starts at 0; WakeToStop's write makes it readable, which ends Serve's poll.
  s.wake.Reset(eventfd(0, EFD_CLOEXEC));
  unlink(ControlPath(s.state_dir, kBootloaderFile).c_str());  // of a serving process that died there
  if (options.in_bootloader) {
    // Nothing runs, but the phone already has the serial it will boot with.
    std::string stored;
    // The serial comes from the option first, then the stored property, then DefaultSerial.
    s.serial = !options.serial.empty()                                       ? options.serial
               : property_store::Read(s.state_dir, kSerialProperty, &stored) ? stored
                                                                             : DefaultSerial(s.state_dir);
    s.in_bootloader = true;
    MarkBootloader(s.state_dir, true);
  } else {
    s.Boot();
    if (!options.scenario.empty()) s.phone->drivers().Script(options.scenario);
  }
  // The socket is made last, so no client connects before the phone is up or marked as in its
  // bootloader.
  s.listener = ListenOn(ControlPath(s.state_dir, kSocketFile));
}

PhoneServer::~PhoneServer() {
  Impl& s = *impl_;
  // Serve's end resets the listener, so the destructor halts only a server whose Serve never
  // finished.
  if (!s.listener.valid()) return;  // Serve() took it down
  for (const std::string& problem : s.Halt()) fprintf(stderr, "phonesim: WARNING: %s\n", problem.c_str());
  s.listener.Reset();
  unlink(ControlPath(s.state_dir, kSocketFile).c_str());
}

void PhoneServer::Serve() {
  Impl& s = *impl_;
  for (;;) {
    pollfd watch[2] = {{s.listener.get(), POLLIN, 0}, {s.wake.get(), POLLIN, 0}};
    // Any poll error but EINTR ends serving, just like a stop.
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A pending stop beats waiting connections.
    if (watch[1].revents & POLLIN) break;
    if (!(watch[0].revents & POLLIN)) continue;
    UniqueFd connection(accept4(s.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) continue;
    uid_t uid = 0;
    // A refused peer gets an error reply, and its socket closes as `connection` leaves scope.
    if (!PeerTrusted(connection.get(), &uid)) {
      ReplyError(connection.get(), "refused: user " + std::to_string(uid) + " is neither this phone's user nor root");
      continue;
    }
    // Inserted under mu before the thread starts, so Handle's erase always follows the insert.
    std::lock_guard<std::mutex> lock(s.mu);
    s.connections.insert(connection.get());
    // The thread holds `s` by reference. Serve returns only after every connection is erased, so
    // Impl outlives the handlers.
    std::thread([&s, owned = std::move(connection)]() mutable { s.Handle(std::move(owned)); }).detach();
  }
  {
    std::unique_lock<std::mutex> held(s.mu);
    // Setting stopping first makes Enter's waiters return false and Restart refuse before the door
    // closes.
    s.stopping = true;
    s.changed.notify_all();
    s.CloseDoor(held);
  }
  std::vector<std::string> problems = s.Halt();
  s.listener.Reset();
  unlink(ControlPath(s.state_dir, kSocketFile).c_str());
  unlink(ControlPath(s.state_dir, kBootloaderFile).c_str());
  s.state_lock.reset();  // the state is free for whoever comes next
  std::unique_lock<std::mutex> held(s.mu);
  // Published together under mu for HandleStop, which waits on `stopped` and then reads the
  // problems.
  s.last_problems = problems;
  s.stopped = true;
  // Connections still waiting for a request end; a stop request answers.
  for (int connection : s.connections) shutdown(connection, SHUT_RD);
  s.changed.notify_all();
  s.changed.wait(held, [&s] { return s.connections.empty(); });
}

void PhoneServer::Impl::WakeToStop() {
  uint64_t one = 1;
  if (write(wake.get(), &one, sizeof one) < 0) {
    // Only a full counter fails, and then a stop is pending already.
  }
}

void PhoneServer::Stop() { impl_->WakeToStop(); }

// The watch is stored, then told the present state once. Each Restart tells it again.
void PhoneServer::WatchBootloader(std::function<void(bool in_bootloader)> watch) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->bootloader_watch = std::move(watch);
  }
  bool now;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    now = impl_->in_bootloader;
  }
  impl_->TellBootloaderWatch(now);
}

void PhoneServer::Impl::TellBootloaderWatch(bool now) {
  std::function<void(bool)> watch;
  {
    std::lock_guard<std::mutex> lock(mu);
    // Copied under mu and called outside it, so the watch may call back into the server without
    // deadlocking on mu.
    watch = bootloader_watch;
  }
  if (watch) watch(now);
}

const std::string& PhoneServer::state_dir() const { return impl_->state_dir; }
const std::string& PhoneServer::serial() const { return impl_->serial; }

}  // namespace sim
