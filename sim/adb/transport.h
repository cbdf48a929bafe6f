#pragma once
// One adb server's connection to the phone, and the streams on it. The
// connection's own thread reads messages and hands each stream what is its
// own; a stream's service works on threads of its own, reading what the
// host wrote and writing back, one message at a time (a stream may not
// send again before the host's OKAY).
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "login.h"
#include "base/unique_fd.h"
#include "wire.h"

namespace sim::adb {

class Connection;
struct Daemon;
class Reverses;

class Stream : public std::enable_shared_from_this<Stream> {
 public:
  // `remote` 0: a stream the phone opens towards the host (Connection::OpenToHost),
  // waiting for the host's answer.
  Stream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote)
      : connection_(std::move(connection)), local_(local), remote_(remote), can_send_(remote != 0) {}
  virtual ~Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Starts the service, once the host has its OKAY to the OPEN.
  virtual void Begin() = 0;

  // From the connection's thread: the host wrote (false when it wrote again
  // before our OKAY for its last write: a broken peer), took our last write,
  // or closed the stream (or the connection ended).
  bool Deliver(std::string payload);
  void Acknowledged();
  void Closed();
  // From the connection's thread: the host's OKAY to a stream the phone
  // opened, giving its id; the service begins. False when the stream was not
  // waiting for it (the OKAY then takes our last write).
  bool Answered(uint32_t remote);
  // Whether the stream still waits for the host's answer to its OPEN.
  bool Waiting();

  // For the service: the host's next write; false once the stream is
  // closed and what the host wrote before is taken (a host that closes its
  // side has every byte it sent delivered). The host gets its OKAY once its
  // write is buffered (up to a few) or taken here.
  bool Read(std::string* payload);
  // Sends `bytes` in messages of the agreed size, each after the host took
  // the one before; false once the stream is closed.
  bool Write(const std::string& bytes);
  // Ends the stream from the phone's side; what the host wrote and the
  // service did not take goes.
  void Finish();
  bool IsClosed();
  uint32_t local() const { return local_; }

 protected:
  // Called once when the stream closes, from whichever thread closes it.
  virtual void OnClosed() {}
  const std::shared_ptr<Connection>& connection() const { return connection_; }

 private:
  std::shared_ptr<Connection> connection_;
  const uint32_t local_;
  std::atomic<uint32_t> remote_;  // 0 until the host answered an OPEN of ours
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::string> input_;
  int unacknowledged_ = 0;  // writes taken without an OKAY yet
  bool can_send_;
  bool closed_ = false;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Daemon& daemon, UniqueFd socket);
  // Reads and answers messages until the peer goes, breaks the protocol or
  // Drop() is called; then closes every stream and waits for their services.
  void Run();
  // Ends the connection from another thread, whatever its thread is doing.
  void Drop();

  // For streams: sends one message; false once the connection is gone.
  bool Send(uint32_t command, uint32_t arg0, uint32_t arg1, const std::string& payload = {});
  uint32_t max_payload() const { return max_payload_.load(); }
  Daemon& daemon() { return daemon_; }
  // A stream's service thread starts and ends (Run waits for them all).
  void ServiceStarted();
  void ServiceEnded();
  // A stream ended from the phone's side leaves the table.
  void Forget(uint32_t local);
  // A stream the phone opens towards the host's `destination` ("tcp:PORT"):
  // `make` builds it with the id given out, OPEN goes, and the stream waits
  // for the host's OKAY (its service then begins) or CLSE. Nullptr once the
  // connection is ending.
  std::shared_ptr<Stream> OpenToHost(const std::string& destination,
                                     const std::function<std::shared_ptr<Stream>(uint32_t local)>& make);
  // A stream the phone opened was given up before the host answered (its
  // late OKAY is answered with CLSE).
  void GaveUp(uint32_t local);
  // Whether `local` was given up (and now forgotten).
  bool Forgive(uint32_t local);
  // The reverse forwards this host made (reverse.cpp); they end with the
  // connection.
  Reverses& reverses();
  // Every reverse forward of this host ends (the phone restarted).
  void EndReverses();
  // The connection's socket, naming the host in listings ("host-N").
  int socket_fd() const { return socket_.get(); }

  // For the daemon: whether the host is in, and when it must be in by.
  bool online() const { return online_.load(); }
  std::chrono::steady_clock::time_point login_deadline() const { return login_deadline_; }

 private:
  enum class State { kWaitConnect, kLogin, kOnline };
  // One message; false ends the connection.
  bool Handle(const Header& header, std::string& payload);
  bool HandleConnect(const Header& header, const std::string& payload);
  bool HandleAuth(const Header& header, const std::string& payload);
  bool HandleOpen(const Header& header, const std::string& payload);
  // Does what the login answered; false ends the connection.
  bool Follow(Login::Answer answer);
  bool SendBanner();
  std::shared_ptr<Stream> Find(uint32_t local, bool* known);

  Daemon& daemon_;
  UniqueFd socket_;
  const std::chrono::steady_clock::time_point login_deadline_;
  std::mutex send_mu_;
  State state_ = State::kWaitConnect;
  std::atomic<bool> online_{false};
  Login login_;
  std::atomic<uint32_t> version_{kVersionMin};
  // What the host may send in one message: the handshake's size until it
  // is in, then the size both sides agreed on.
  std::atomic<uint32_t> max_payload_{kHandshakePayload};
  uint32_t agreed_payload_ = kHandshakePayload;
  // Checksums: checked on what comes in until the versions say otherwise;
  // given with what goes out until the host has our version.
  bool check_in_ = true;
  std::atomic<bool> sum_out_{true};

  std::mutex mu_;  // below
  std::condition_variable changed_;
  std::map<uint32_t, std::shared_ptr<Stream>> streams_;
  uint32_t next_local_ = 1;
  int services_ = 0;
  std::deque<uint32_t> given_up_;
  std::shared_ptr<Reverses> reverses_;
};

// The services (OPEN's text): a stream for `service`, or nullptr for one the
// phone does not offer.
std::shared_ptr<Stream> OpenService(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                    const std::string& service);

}  // namespace sim::adb
