// The run request: a command in the served phone's sandbox, with the
// client's own descriptors, until it ends or the client goes.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <set>

#include "base/phone_users.h"
#include "sandbox/sandbox.h"
#include "server_impl.h"

namespace sim {
namespace {

// The client's environment with the phone's entries in place of its own;
// the client's PATH in `path`.
std::vector<std::string> CommandEnvironment(const std::vector<std::string>& client, PhoneServer::Impl& s,
                                            std::string* path) {
  auto phone = PhoneEnvironment(s.state_dir, s.options.time_scale, s.testbed_dir());
  std::set<std::string> replaced;
  for (const auto& entry : phone) replaced.insert(entry.first);
  std::vector<std::string> env;
  for (const std::string& entry : client) {
    std::string name = entry.substr(0, entry.find('='));
    if (name == "PATH") *path = entry.substr(5);
    if (replaced.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : phone) env.push_back(name + "=" + value);
  return env;
}

int SignalNumber(const std::string& text) {
  char* end = nullptr;
  long number = strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && number > 0 && number < NSIG ? static_cast<int>(number) : 0;
}

}  // namespace

void HandleRun(PhoneServer::Impl& s, int connection, Received& request) {
  const Message& message = request.message;
  std::vector<std::string> argv = message.All("arg");
  std::string cwd = message.Get("cwd");
  if (argv.empty() || argv[0].empty() || request.fds.size() != 3 || cwd.empty() || cwd[0] != '/') {
    ReplyError(connection, "run needs arguments, an absolute cwd and three descriptors");
    return;
  }
  std::string user = message.Get("user");
  if (!user.empty() && user != "shell") {
    ReplyError(connection, "run knows the users shell and root (no user field), not \"" + user.substr(0, 40) + "\"");
    return;
  }
  Inside inside(s);
  std::string path;
  std::vector<std::string> env = CommandEnvironment(message.All("env"), s, &path);
  int fds[3] = {request.fds[0].get(), request.fds[1].get(), request.fds[2].get()};
  auto launch = s.sandbox->Start(FindProgram(argv[0], s.state_dir, path), argv, env, PhoneDirectory(cwd, s.state_dir),
                                fds, message.Get("tty") == "1", user == "shell" ? kShellUid : 0);
  request.fds.clear();  // the command holds them now: its readers see their end when it ends
  bool client_here = true;
  for (;;) {
    pollfd watch[2] = {{connection, static_cast<short>(client_here ? POLLIN : 0), 0}, {launch->done.get(), POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) continue;
    if (watch[1].revents & POLLIN) break;
    if (!(watch[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    Received more = ReceiveMessage(connection);
    int signal = more.kind == Received::kMessage && more.message.verb == "signal"
                     ? SignalNumber(more.message.Get("number"))
                     : 0;
    if (signal != 0) {
      s.sandbox->Signal(*launch, signal);
      continue;
    }
    // Gone, or saying what a running command's client cannot say: the
    // command ends with its whole process group.
    if (more.kind == Received::kBad) ReplyError(connection, more.problem);
    if (more.kind == Received::kMessage) ReplyError(connection, "a running command takes only signal numbers");
    client_here = false;
    s.sandbox->Signal(*launch, SIGKILL);
  }
  std::vector<std::string> problems = s.AfterCommand();
  if (!client_here) return;
  Message reply{"exit", {{"status", std::to_string(launch->status.load())}}};
  for (const std::string& problem : problems) reply.Add("warning", problem);
  SendMessage(connection, reply);
}

}  // namespace sim
