// The daemon: listens for adb servers, runs a connection per server, and
// knows the phone: its served socket, its identity, its reboot (the
// services a stream opens: services.cpp).
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "daemon.h"
#include "keys.h"
#include "property_store.h"
#include "sandbox/sandbox.h"
#include "state/state_lock.h"
#include "served/tcp_port.h"
#include "services.h"
#include "state/state_dir.h"
#include "transport.h"

namespace sim {
namespace adb {

ServedPhone Daemon::phone() const {
  std::optional<ServedPhone> served = ServedPhone::Connect(state_dir);
  if (!served) throw std::runtime_error("the phone is not served");
  return std::move(*served);
}

std::string Daemon::Property(const char* key, const std::string& fallback) const {
  std::string value;
  return property_store::Read(state_dir, key, &value) && !value.empty() ? value : fallback;
}

std::string Daemon::Banner() const {
  return "device::ro.product.name=" + Property("ro.product.name", "phonesim") +
         ";ro.product.model=" + Property("ro.product.model", "phonesim") +
         ";ro.product.device=" + Property("ro.product.device", "phonesim") + ";features=" + kFeatures;
}

bool Daemon::RunsAsRoot() const {
  return Property("ro.secure", "1") == "0" ||
         (Property("ro.debuggable", "0") == "1" && Property("service.adb.root", "0") == "1");
}

bool Daemon::InBootloader() const {
  // A look at the serving process's marker, not a request: a host that is
  // not in yet costs the phone nothing more.
  return access(ControlPath(state_dir, kBootloaderFile).c_str(), F_OK) == 0;
}

void Daemon::Restart() {
  // The host has its answer before the connections go.
  poll(nullptr, 0, kRestartDelayMs);
  std::lock_guard<std::mutex> lock(mu);
  for (const auto& connection : connections) connection->Drop();
}

void Daemon::Reboot(const std::string& target) {
  {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& connection : connections) connection->Drop();
  }
  try {
    phone().Reboot(target);
  } catch (const std::exception& error) {
    fprintf(stderr, "phonesim: adb: reboot failed: %s\n", error.what());
  }
}

KeyList Daemon::Keys() {
  KeyList keys = ReadKeyList(state_dir);
  std::lock_guard<std::mutex> lock(mu);
  if (keys.problem != keys_problem && !keys.problem.empty())
    fprintf(stderr, "phonesim: adb: no key is trusted: %s\n", keys.problem.c_str());
  keys_problem = keys.problem;
  return keys;
}

void Daemon::LoggedIn(const Connection& connection) {
  std::lock_guard<std::mutex> lock(mu);
  logging_in.erase(&connection);
  refusing = false;
}

}  // namespace adb

struct AdbDaemon::Impl {
  adb::Daemon daemon;
  UniqueFd listener;
  UniqueFd wake;
  std::thread acceptor;
  uint16_t port = 0;
  // Threads that did not end at a stop: they may still touch this, so it
  // is never freed (the process is ending).
  bool abandoned = false;

  void Accept();
  // Takes a new connection, or closes it when too many are logging in.
  void Admit(UniqueFd socket);
  // Drops the connections whose host is not in by its time.
  void DropLate();
};

AdbOptions ParseAdbAddress(const std::string& text) { return ParseTcpAddress<AdbOptions>(text, "--adb"); }

AdbDaemon::AdbDaemon(const std::string& state_dir, const AdbOptions& options) : impl_(new Impl) {
  impl_->daemon.state_dir = state_dir;
  impl_->daemon.options = options;
  impl_->listener = BindTcp(options.address, options.port, 16, &impl_->port);
  if (!impl_->listener.valid())
    throw std::runtime_error("cannot listen for adb on " + options.address + ":" + std::to_string(options.port) +
                             ": " + strerror(errno));
  adb::KeepKeysPrivate(state_dir);
  impl_->wake.Reset(eventfd(0, EFD_CLOEXEC));
}

AdbDaemon::~AdbDaemon() {
  Stop();
  if (impl_ != nullptr && impl_->abandoned) static_cast<void>(impl_.release());
}

void AdbDaemon::Start() {
  // A host that goes mid-write must not end the serving process.
  signal(SIGPIPE, SIG_IGN);
  impl_->acceptor = std::thread([this] { impl_->Accept(); });
}

void AdbDaemon::Impl::Accept() {
  for (;;) {
    pollfd watch[2] = {{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(daemon.mu);
      if (!daemon.logging_in.empty()) timeout = 250;  // to drop the late ones
    }
    int ready = poll(watch, 2, timeout);
    if (ready < 0) continue;
    if (watch[1].revents) return;
    DropLate();
    if (!watch[0].revents) continue;
    UniqueFd socket = AcceptTcp(listener.get());
    if (socket.valid()) Admit(std::move(socket));
  }
}

void AdbDaemon::Impl::Admit(UniqueFd socket) {
  std::lock_guard<std::mutex> lock(daemon.mu);
  if (daemon.stopping) return;
  if (daemon.logging_in.size() >= static_cast<size_t>(adb::kMaxLoggingIn)) {
    if (!daemon.refusing)
      fprintf(stderr, "phonesim: adb: %d hosts are logging in: closing new connections until one is done\n",
              adb::kMaxLoggingIn);
    daemon.refusing = true;
    return;
  }
  auto connection = std::make_shared<adb::Connection>(daemon, std::move(socket));
  daemon.connections.insert(connection);
  daemon.logging_in.insert(connection.get());
  ++daemon.running;
  std::thread([this, connection] {
    // A phone in its bootloader has no adb: the host is hung up on.
    if (!daemon.InBootloader()) connection->Run();
    std::lock_guard<std::mutex> held(daemon.mu);
    daemon.connections.erase(connection);
    if (daemon.logging_in.erase(connection.get()) > 0) daemon.refusing = false;
    --daemon.running;
    daemon.changed.notify_all();
  }).detach();
}

void AdbDaemon::Impl::DropLate() {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(daemon.mu);
  for (const auto& connection : daemon.connections) {
    if (connection->online() || now < connection->login_deadline()) continue;
    if (daemon.logging_in.erase(connection.get()) == 0) continue;  // dropped already
    fprintf(stderr, "phonesim: adb: dropping a connection: its host was not in within %d s\n", adb::kLoginSeconds);
    daemon.refusing = false;
    connection->Drop();
  }
}

void AdbDaemon::Stop() {
  if (impl_ == nullptr || !impl_->wake.valid()) return;
  uint64_t one = 1;
  if (write(impl_->wake.get(), &one, sizeof one) < 0) {
    // Only a full counter fails: a stop is on its way already.
  }
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  impl_->listener.Reset();
  std::unique_lock<std::mutex> held(impl_->daemon.mu);
  impl_->daemon.stopping = true;
  for (const auto& connection : impl_->daemon.connections) connection->Drop();
  // Every thread the daemon waits on wakes when its connection drops or
  // its phone stops; one stuck anyway (a file that never answers) does not
  // keep the phone from stopping.
  if (!impl_->daemon.changed.wait_for(held, std::chrono::seconds(adb::kStopSeconds),
                                      [this] { return impl_->daemon.running == 0; })) {
    fprintf(stderr, "phonesim: adb: %d connections did not end within %d s: stopping without them\n",
            impl_->daemon.running, adb::kStopSeconds);
    impl_->abandoned = true;
  }
  held.unlock();
  impl_->wake.Reset();
}

void AdbDaemon::PhoneRestarted() {
  if (impl_ == nullptr) return;
  std::lock_guard<std::mutex> lock(impl_->daemon.mu);
  for (const auto& connection : impl_->daemon.connections) connection->EndReverses();
}

const std::string& AdbDaemon::address() const { return impl_->daemon.options.address; }
uint16_t AdbDaemon::port() const { return impl_->port; }

void TrustAdbKey(const std::string& state_dir, const std::string& key_file) {
  // The key file is the user's own: read as any file, but never waited on.
  UniqueFd fd(open(key_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat about;
  if (!fd.valid() || fstat(fd.get(), &about) != 0 || !S_ISREG(about.st_mode))
    throw std::invalid_argument("cannot read " + key_file + (fd.valid() ? ": not a regular file" : ""));
  std::string text;
  char chunk[4096];
  ssize_t n;
  while (text.size() < 64 * 1024 && (n = read(fd.get(), chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(n));
  fd.Reset();
  std::string error;
  if (!adb::TrustKey(state_dir, text, &error)) {
    // Not a key: the caller's argument; anything else: the phone's keys file.
    if (error == adb::kNotAKey) throw std::invalid_argument(key_file + ": " + error);
    throw std::runtime_error(error);
  }
}

}  // namespace sim
