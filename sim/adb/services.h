#pragma once
// The services a stream may open.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

#include "transport.h"

namespace sim::adb {

struct ShellRequest {
  bool v2 = false;   // the shell protocol
  bool pty = false;  // a pseudo-terminal
  std::string term;  // TERM for the terminal
  std::string command;  // empty: an interactive shell
  // A program of the phone's own run in place of the shell, its standard
  // error going to the phone's log (the file service).
  std::vector<std::string> program;
};
// "shell[,OPTION...]:COMMAND" or "exec:COMMAND"; false for anything else.
bool ParseShellService(const std::string& service, ShellRequest* request);

std::shared_ptr<Stream> OpenShell(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                  const ShellRequest& request);
// "tcp:PORT", "localabstract:NAME", "localreserved:NAME", "localfilesystem:PATH".
bool IsSocketService(const std::string& service);
std::shared_ptr<Stream> OpenSocket(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                   const std::string& address);
// A stream the phone opens towards the host's `destination` (Connection::OpenToHost)
// for a connection a program on the phone made: `socket` is carried as a
// forward's is once the host answers, and closed at once when it refuses.
std::shared_ptr<Stream> AdoptSocket(const std::shared_ptr<Connection>& connection, uint32_t local,
                                    const std::string& destination, UniqueFd socket);
// "reverse:forward:[norebind:]LOCAL;REMOTE", "reverse:killforward:LOCAL",
// "reverse:killforward-all", "reverse:list-forward" (`command`: what follows "reverse:").
std::shared_ptr<Stream> OpenReverse(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                    const std::string& command);

// What one connection may make with reverse forwards: listeners, streams
// waiting for the host's answer (more connections wait in the listener's
// backlog), streams at once, and how long the host has to answer.
inline constexpr size_t kMaxReverseListeners = 16;
inline constexpr size_t kMaxReverseWaiting = 8;
inline constexpr size_t kMaxReverseStreams = 64;
inline constexpr int kReverseAnswerSeconds = 5;

// The reverse forwards of one connection: listeners on the phone (made by
// libexec/phone_socket inside the phone's sandbox, on its loopback or its
// abstract namespace), and a thread that takes their connections and opens
// a stream towards the host for each. They end with the connection, when the
// phone restarts, or when the host removes them.
class Reverses {
 public:
  explicit Reverses(Connection& connection) : connection_(connection) {}
  ~Reverses() { Stop(); }
  Reverses(const Reverses&) = delete;
  Reverses& operator=(const Reverses&) = delete;

  // The bytes answering "reverse:COMMAND": OKAY, FAIL and a message, or a listing.
  std::string Request(const std::string& command);
  // Every listener closes.
  void End();
  // Every listener closes and the thread ends (the connection is ending).
  void Stop();

 private:
  struct Listener {
    std::string local, remote;
    std::shared_ptr<UniqueFd> fd;
  };
  // A listener's connection carried on a stream, with when the host must
  // have answered the OPEN by.
  struct Carried {
    std::weak_ptr<Stream> stream;
    std::chrono::steady_clock::time_point answer_by;
    std::string to;
  };
  std::string Forward(const std::string& pair, bool rebind);
  // Takes connections until Stop().
  void Run();
  // Under mu_: drops the streams that closed, moves those the host did not
  // answer in time to `late`, and says which listeners may take a
  // connection now and how long the next wait may be (-1: for ever).
  void Survey(std::vector<Listener>* listening, std::vector<Carried>* late, int* timeout);
  // Opens a stream towards the host for a connection `listener` took.
  void Carry(const Listener& listener, UniqueFd accepted);
  void Wake();

  Connection& connection_;
  std::mutex mu_;  // below
  std::vector<Listener> listeners_;
  // The streams of listeners' connections, until they close.
  std::vector<Carried> streams_;
  UniqueFd wake_;
  std::thread thread_;
  bool stopping_ = false;
};

std::shared_ptr<Stream> OpenSync(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote);

}  // namespace sim::adb
