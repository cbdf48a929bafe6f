// sim::ServedPhone: the client side of the served phone's socket.
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "control_socket.h"
#include "message.h"
#include "phone/phone_impl.h"
#include "sandbox/sandbox.h"
#include "sim/refused_state.h"
#include "server_impl.h"
#include "state/state_lock.h"

extern char** environ;

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartWait = std::chrono::seconds(30);  // a loaded machine starts or stops a phone slowly

Message Reply(int connection) {
  Received reply = ReceiveMessage(connection);
  if (reply.kind != Received::kMessage) throw std::runtime_error("the served phone went away before it answered");
  if (reply.message.verb == "error") throw std::runtime_error(reply.message.Get("text"));
  return std::move(reply.message);
}

void RefuseStranger(int connection, const std::string& state_dir) {
  uid_t uid = 0;
  if (!PeerTrusted(connection, &uid))
    throw RefusedState("refusing the phone served from " + state_dir + ": its server runs as user " +
                             std::to_string(uid));
}

}  // namespace

std::optional<ServedPhone> ServedPhone::Connect(const std::string& state_dir) {
  std::string socket = ControlPath(state_dir, kSocketFile);
  Clock::time_point deadline = Clock::now() + kStartWait;
  for (;;) {
    UniqueFd connection = ConnectTo(socket);
    if (connection.valid()) {
      RefuseStranger(connection.get(), state_dir);
      return ServedPhone(state_dir, connection.Release());
    }
    // No one listens: a phone not served, or a server still starting or
    // ending, which holds the lock meanwhile.
    std::optional<StateHolder> holder = LockHolder(state_dir);
    if (!holder || (holder->known && holder->role == StateRole::kRun)) return std::nullopt;
    if (Clock::now() > deadline)
      throw RefusedState("the phone in " + state_dir + " is held by process " + std::to_string(holder->pid) +
                               ", which does not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ServedPhone::ServedPhone(std::string state_dir, int spare) : state_dir_(std::move(state_dir)), spare_(spare) {}

ServedPhone::ServedPhone(ServedPhone&& other) noexcept
    : state_dir_(std::move(other.state_dir_)), spare_(other.spare_.exchange(-1)) {}

ServedPhone& ServedPhone::operator=(ServedPhone&& other) noexcept {
  if (this != &other) {
    state_dir_ = std::move(other.state_dir_);
    UniqueFd dropped(spare_.exchange(other.spare_.exchange(-1)));
  }
  return *this;
}

ServedPhone::~ServedPhone() { UniqueFd dropped(spare_.exchange(-1)); }

int ServedPhone::Open() const {
  // The spare, unless the server has closed it meanwhile (a stop, another
  // server): then it reads as ended.
  UniqueFd spare(spare_.exchange(-1));
  if (spare.valid()) {
    pollfd ended{spare.get(), POLLIN, 0};
    if (poll(&ended, 1, 0) == 0) return spare.Release();
  }
  UniqueFd connection = ConnectTo(ControlPath(state_dir_, kSocketFile));
  if (!connection.valid()) throw std::runtime_error("the phone in " + state_dir_ + " is no longer served");
  RefuseStranger(connection.get(), state_dir_);
  return connection.Release();
}

ServedStatus ServedPhone::Status() const {
  UniqueFd connection(Open());
  SendMessage(connection.get(), Message{"status", {}});
  Message reply = Reply(connection.get());
  ServedStatus status;
  status.pid = static_cast<pid_t>(TextNumber(reply.Get("pid")));
  status.state_dir = reply.Get("state");
  status.serial = reply.Get("serial");
  status.started = TextNumber(reply.Get("started"));
  status.time_scale = TextNumber(reply.Get("scale"));
  status.booted = reply.Get("booted") == "1";
  status.in_bootloader = reply.Get("mode") == "bootloader";
  return status;
}

ServedPhone::Process ServedPhone::Start(const ServedCommand& command) const {
  if (command.argv.empty()) throw std::invalid_argument("nothing to run");
  Message request{"run", {}};
  for (const std::string& arg : command.argv) request.Add("arg", arg);
  if (command.env.empty()) {
    // The caller's own, less what would reach into the host from the phone.
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      if (!ReachesHost(text.substr(0, text.find('=')))) request.Add("env", text);
    }
  } else {
    for (const std::string& entry : command.env) request.Add("env", entry);
  }
  std::string cwd = command.cwd;
  if (cwd.empty()) {
    char here[PATH_MAX];
    cwd = getcwd(here, sizeof here) != nullptr ? here : "/";
  }
  request.Add("cwd", cwd);
  if (command.controlling_tty) request.Add("tty", "1");
  if (!command.user.empty()) request.Add("user", command.user);
  if (Encode(request).size() > kMaxMessageBytes)
    throw std::invalid_argument("the command's arguments and environment take more than " +
                                std::to_string(kMaxMessageBytes) + " bytes");
  UniqueFd connection(Open());
  if (!SendMessage(connection.get(), request, {command.in, command.out, command.err}))
    throw std::runtime_error("cannot send the command to the phone in " + state_dir_);
  return Process(connection.Release());
}

int ServedPhone::Run(const ServedCommand& command) const {
  Process process = Start(command);
  int status = process.Wait();
  for (const std::string& problem : process.problems()) ReportProblem(problem);
  return status;
}

ServedPhone::Process::Process(int connection) : connection_(connection) {}

ServedPhone::Process::Process(Process&& other) noexcept
    : connection_(std::exchange(other.connection_, -1)), status_(other.status_), problems_(std::move(other.problems_)) {}

ServedPhone::Process& ServedPhone::Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (connection_ >= 0) close(connection_);
    connection_ = std::exchange(other.connection_, -1);
    status_ = other.status_;
    problems_ = std::move(other.problems_);
  }
  return *this;
}

ServedPhone::Process::~Process() {
  if (connection_ >= 0) close(connection_);  // the phone kills a command whose client goes
}

int ServedPhone::Process::Wait() {
  if (connection_ < 0) return status_;
  Message reply = Reply(connection_);
  if (reply.verb != "exit") throw std::runtime_error("the served phone answered " + reply.verb + " to a command");
  status_ = static_cast<int>(TextNumber(reply.Get("status")));
  problems_ = reply.All("warning");
  close(connection_);
  connection_ = -1;
  return status_;
}

void ServedPhone::Process::Signal(int signal) {
  if (connection_ >= 0) SendMessage(connection_, Message{"signal", {{"number", std::to_string(signal)}}});
}

int ServedPhone::Process::fd() const { return connection_; }

namespace {

Message Ask(int connection, const Message& request) {
  UniqueFd owned(connection);
  if (!SendMessage(owned.get(), request)) throw std::runtime_error("cannot reach the served phone");
  return Reply(owned.get());
}

}  // namespace

void ServedPhone::Script(const std::string& scenario) const {
  try {
    Message reply = Ask(Open(), Message{"script", {{"text", scenario}}});
    for (const std::string& problem : reply.All("warning")) ReportProblem(problem);
  } catch (const std::runtime_error& error) {
    throw std::invalid_argument(error.what());
  }
}

std::string ServedPhone::DriverState(const std::string& key) const {
  return Ask(Open(), Message{"state", {{"key", key}}}).Get("value");
}

void ServedPhone::Reset() const {
  for (const std::string& problem : Ask(Open(), Message{"reset", {}}).All("warning")) ReportProblem(problem);
}

void ServedPhone::Reboot(const std::string& target) const {
  Message request{"reboot", {}};
  if (!target.empty()) request.Add("target", target);
  for (const std::string& problem : Ask(Open(), request).All("warning")) ReportProblem(problem);
}

void ServedPhone::Remount() const { Ask(Open(), Message{"remount", {}}); }

std::vector<std::string> ServedPhone::Stop() const {
  pid_t server = Status().pid;
  std::vector<std::string> problems = Ask(Open(), Message{"stop", {}}).All("warning");
  // Done once the server has let go of the state, so that whatever comes
  // next (a plain phone, another serve) finds it free.
  Clock::time_point deadline = Clock::now() + kStartWait;
  for (;;) {
    std::optional<StateHolder> holder = LockHolder(state_dir_);
    if (!holder || holder->pid != server) break;
    if (Clock::now() > deadline)
      throw std::runtime_error("process " + std::to_string(server) + " still holds " + state_dir_ + " after stopping");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return problems;
}

}  // namespace sim
