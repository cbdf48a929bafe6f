// The transport: the connect handshake, authentication, and the streams'
// OPEN, WRTE, OKAY and CLSE (a stream's own side of them: stream.cpp).
// Anything the protocol does not allow ends the connection, and only that
// connection.
#include "transport.h"

#include <errno.h>
#include <stdio.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>

#include "daemon.h"
#include "keys.h"
#include "services.h"

namespace sim::adb {
namespace {

// Reads exactly `size` bytes; false when the peer goes first.
bool ReadExactly(int fd, void* into, size_t size) {
  char* at = static_cast<char*>(into);
  while (size > 0) {
    ssize_t got = recv(fd, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Streams of the phone's the host did not answer in time, remembered so
// that a late answer is closed (the oldest are let go).
constexpr size_t kGivenUpKept = 64;

// How often the phone looks again whether a waiting host's key was trusted.
constexpr int kKeyCheckMs = 250;

bool RandomToken(uint8_t token[kTokenSize]) {
  return getrandom(token, kTokenSize, 0) == static_cast<ssize_t>(kTokenSize);
}

}  // namespace

Connection::Connection(Daemon& daemon, UniqueFd socket)
    : daemon_(daemon),
      socket_(std::move(socket)),
      login_deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(kLoginSeconds)) {}

bool Connection::Send(uint32_t command, uint32_t arg0, uint32_t arg1, const std::string& payload) {
  std::string message = EncodeMessage(command, arg0, arg1, payload.data(), payload.size(), sum_out_.load());
  std::lock_guard<std::mutex> lock(send_mu_);
  size_t sent = 0;
  while (sent < message.size()) {
    ssize_t n = send(socket_.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void Connection::Drop() { shutdown(socket_.get(), SHUT_RDWR); }

void Connection::ServiceStarted() {
  std::lock_guard<std::mutex> lock(mu_);
  ++services_;
}

void Connection::ServiceEnded() {
  std::lock_guard<std::mutex> lock(mu_);
  --services_;
  changed_.notify_all();
}

void Connection::Forget(uint32_t local) {
  std::lock_guard<std::mutex> lock(mu_);
  streams_.erase(local);
}

std::shared_ptr<Stream> Connection::OpenToHost(const std::string& destination,
                                               const std::function<std::shared_ptr<Stream>(uint32_t local)>& make) {
  std::shared_ptr<Stream> stream;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (next_local_ == UINT32_MAX || !online_) return nullptr;  // ending
    uint32_t local = next_local_++;
    stream = make(local);
    streams_[local] = stream;
  }
  // The host answers OKAY with its id once it reached the destination, or CLSE.
  if (!Send(kOpen, stream->local(), 0, destination + '\0')) {
    stream->Finish();
    return nullptr;
  }
  return stream;
}

void Connection::GaveUp(uint32_t local) {
  std::lock_guard<std::mutex> lock(mu_);
  given_up_.push_back(local);
  if (given_up_.size() > kGivenUpKept) given_up_.pop_front();
}

bool Connection::Forgive(uint32_t local) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find(given_up_.begin(), given_up_.end(), local);
  if (it == given_up_.end()) return false;
  given_up_.erase(it);
  return true;
}

Reverses& Connection::reverses() {
  std::lock_guard<std::mutex> lock(mu_);
  if (reverses_ == nullptr) reverses_ = std::make_shared<Reverses>(*this);
  return *reverses_;
}

void Connection::EndReverses() {
  std::shared_ptr<Reverses> reverses;
  {
    std::lock_guard<std::mutex> lock(mu_);
    reverses = reverses_;
  }
  if (reverses != nullptr) reverses->End();
}

std::shared_ptr<Stream> Connection::Find(uint32_t local, bool* known) {
  std::lock_guard<std::mutex> lock(mu_);
  // An id we gave out before may have been closed by us while the host
  // still wrote to it: that is no fault of the host.
  *known = local != 0 && local < next_local_;
  auto it = streams_.find(local);
  return it == streams_.end() ? nullptr : it->second;
}

void Connection::Run() {
  std::string payload;
  for (;;) {
    if (state_ == State::kLogin && login_.waiting()) {
      // As a phone shows its dialog: the host waits until its key is
      // trusted (or the login time runs out, and the daemon drops it).
      pollfd readable = {socket_.get(), POLLIN, 0};
      if (poll(&readable, 1, kKeyCheckMs) == 0) {
        Login::Answer answer = login_.Recheck(daemon_.Keys());
        if (answer == Login::Answer::kLetIn)
          fprintf(stderr, "phonesim: adb: the waiting host's key was trusted: it is in\n");
        if (!Follow(answer)) break;
        continue;
      }
    }
    uint8_t bytes[kHeaderSize];
    if (!ReadExactly(socket_.get(), bytes, sizeof bytes)) break;
    Header header = DecodeHeader(bytes);
    if (const char* problem = HeaderProblem(header, max_payload_)) {
      fprintf(stderr, "phonesim: adb: dropping a connection: %s (%s)\n", problem, CommandName(header.command).c_str());
      break;
    }
    // Never more than the limit of the connection's state: 4096 bytes until
    // the host is in.
    payload.resize(header.length);
    if (header.length > 0 && !ReadExactly(socket_.get(), payload.data(), header.length)) break;
    // A host that reconnects may already speak the newer version: a
    // connect message's own version says whether it carries a checksum.
    bool checked = check_in_ && !(header.command == kCnxn && header.arg0 >= kVersionSkipChecksum);
    if (checked && Checksum(payload.data(), payload.size()) != header.check) {
      fprintf(stderr, "phonesim: adb: dropping a connection: bad checksum\n");
      break;
    }
    if (!Handle(header, payload)) break;
  }
  shutdown(socket_.get(), SHUT_RDWR);
  std::shared_ptr<Reverses> reverses;
  {
    std::lock_guard<std::mutex> lock(mu_);
    reverses = reverses_;
    next_local_ = UINT32_MAX;  // the phone opens no more streams
  }
  // The host's reverse forwards go with it: their listeners first.
  if (reverses != nullptr) reverses->Stop();
  std::map<uint32_t, std::shared_ptr<Stream>> streams;
  {
    std::lock_guard<std::mutex> lock(mu_);
    streams.swap(streams_);
  }
  for (auto& [id, stream] : streams) stream->Closed();
  streams.clear();
  std::unique_lock<std::mutex> held(mu_);
  changed_.wait(held, [this] { return services_ == 0; });
}

bool Connection::Handle(const Header& header, std::string& payload) {
  if (header.command == kCnxn) return HandleConnect(header, payload);
  if (header.command == kAuth) return HandleAuth(header, payload);
  if (state_ != State::kOnline) {
    fprintf(stderr, "phonesim: adb: dropping a connection: %s before the connection was made\n",
            CommandName(header.command).c_str());
    return false;
  }
  if (header.command == kOpen) return HandleOpen(header, payload);
  if (header.command == kStls) return false;  // never offered
  bool known = false;
  std::shared_ptr<Stream> stream = Find(header.arg1, &known);
  if (!known) {
    fprintf(stderr, "phonesim: adb: dropping a connection: %s for stream %u, which was never open\n",
            CommandName(header.command).c_str(), header.arg1);
    return false;
  }
  if (stream == nullptr) {
    // Closed by the phone while the host still wrote: our CLSE is on its way.
    // A late answer to an OPEN of ours given up on: the host's end closes too.
    if (header.command == kOkay && header.arg0 != 0 && Forgive(header.arg1))
      return Send(kClse, header.arg1, header.arg0);
    return true;
  }
  if (header.command == kWrte) {
    if (stream->Waiting()) {
      fprintf(stderr, "phonesim: adb: dropping a connection: a write to a stream before its host's answer\n");
      return false;
    }
    if (stream->Deliver(std::move(payload))) return true;
    fprintf(stderr, "phonesim: adb: dropping a connection: a stream written to before its OKAY\n");
    return false;
  }
  if (header.command == kOkay && !stream->Answered(header.arg0)) stream->Acknowledged();
  if (header.command == kClse) {
    Forget(header.arg1);
    stream->Closed();
  }
  return true;
}

bool Connection::HandleConnect(const Header& header, const std::string&) {
  // A host that connects again starts over; its streams go.
  if (state_ == State::kOnline) return false;
  version_ = std::min(header.arg0, kVersion);
  if (version_ < kVersionMin) return false;
  agreed_payload_ = std::min(std::max(header.arg1, kHandshakePayload), kMaxPayload);
  check_in_ = version_ < kVersionSkipChecksum;
  if (daemon_.options.insecure) return SendBanner();
  state_ = State::kLogin;
  uint8_t token[kTokenSize];
  return RandomToken(token) && Follow(login_.Connected(token));
}

bool Connection::HandleAuth(const Header& header, const std::string& payload) {
  if (state_ != State::kLogin) {
    fprintf(stderr, "phonesim: adb: dropping a connection: an AUTH nobody asked for\n");
    return false;
  }
  uint8_t next_token[kTokenSize];
  if (!RandomToken(next_token)) return false;
  bool waited = login_.waiting();
  Login::Answer answer = login_.Auth(header.arg0, payload, daemon_.Keys(), next_token);
  if (answer == Login::Answer::kNothing && login_.waiting() && !waited)
    fprintf(stderr, "phonesim: adb: a host offers its key and waits until it is trusted (phonesim adb-trust)\n");
  return Follow(answer);
}

bool Connection::Follow(Login::Answer answer) {
  switch (answer) {
    case Login::Answer::kNothing:
      return true;
    case Login::Answer::kSendToken:
      return Send(kAuth, kAuthToken, 0, std::string(reinterpret_cast<const char*>(login_.token()), kTokenSize));
    case Login::Answer::kLetIn:
      return SendBanner();
    case Login::Answer::kDrop:
      fprintf(stderr, "phonesim: adb: dropping a connection: %s\n", login_.problem());
      return false;
  }
  return false;
}

bool Connection::SendBanner() {
  std::string banner = daemon_.Banner();
  // From now on the host may send what both sides agreed on.
  max_payload_ = agreed_payload_;
  state_ = State::kOnline;
  online_ = true;
  daemon_.LoggedIn(*this);
  // The banner goes with the version and size both sides now use.
  bool sent = Send(kCnxn, version_, max_payload_, banner);
  sum_out_ = version_ < kVersionSkipChecksum;
  return sent;
}

bool Connection::HandleOpen(const Header& header, const std::string& payload) {
  if (header.arg0 == 0) return false;
  std::string service = payload.substr(0, payload.find('\0'));
  uint32_t local;
  {
    std::lock_guard<std::mutex> lock(mu_);
    local = next_local_++;
  }
  std::shared_ptr<Stream> stream = OpenService(shared_from_this(), local, header.arg0, service);
  if (stream == nullptr) return Send(kClse, 0, header.arg0);
  {
    std::lock_guard<std::mutex> lock(mu_);
    streams_[local] = stream;
  }
  if (!Send(kOkay, local, header.arg0)) return false;
  stream->Begin();
  return true;
}

}  // namespace sim::adb
