// The daemon: listens for adb servers, runs a connection per server, and
// knows the phone: its served socket, its identity, its reboot.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "daemon.h"
#include "keys.h"
#include "property_store.h"
#include "services.h"
#include "transport.h"

namespace sim {
namespace adb {
namespace {

// After `adb reboot` the stream says nothing and ends; the phone then goes down.
class RebootStream : public Stream {
 public:
  using Stream::Stream;
  void Begin() override {
    Daemon* daemon = &connection()->daemon();
    Finish();
    {
      std::lock_guard<std::mutex> lock(daemon->mu);
      if (daemon->stopping) return;
      ++daemon->running;
    }
    std::thread([daemon] {
      daemon->Reboot();
      std::lock_guard<std::mutex> lock(daemon->mu);
      --daemon->running;
      daemon->changed.notify_all();
    }).detach();
  }
};

}  // namespace

ServedPhone Daemon::phone() const {
  std::optional<ServedPhone> served = ServedPhone::Connect(state_dir);
  if (!served) throw std::runtime_error("the phone is not served");
  return *served;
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

void Daemon::Reboot() {
  {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& connection : connections) connection->Drop();
  }
  try {
    phone().Reboot();
  } catch (const std::exception& error) {
    fprintf(stderr, "phonesim: adb: reboot failed: %s\n", error.what());
  }
}

std::shared_ptr<Stream> OpenService(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                    const std::string& service) {
  ShellRequest shell;
  if (ParseShellService(service, &shell)) return OpenShell(connection, local, remote, shell);
  if (service == "sync:") return OpenSync(connection, local, remote);
  if (service == "reboot:" || service.rfind("reboot:", 0) == 0) return OpenReboot(connection, local, remote);
  return nullptr;
}

std::shared_ptr<Stream> OpenReboot(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote) {
  return std::make_shared<RebootStream>(connection, local, remote);
}

}  // namespace adb

struct AdbDaemon::Impl {
  adb::Daemon daemon;
  UniqueFd listener;
  UniqueFd wake;
  std::thread acceptor;
  uint16_t port = 0;

  void Accept();
};

AdbOptions ParseAdbAddress(const std::string& text) {
  AdbOptions options;
  size_t colon = text.rfind(':');
  std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (colon != std::string::npos) options.address = text.substr(0, colon);
  in_addr parsed;
  if (inet_pton(AF_INET, options.address.c_str(), &parsed) != 1)
    throw std::invalid_argument("--adb takes [ADDR:]PORT with an IPv4 address, not \"" + text + "\"");
  char* end = nullptr;
  long number = strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || number < 0 || number > 65535)
    throw std::invalid_argument("--adb takes [ADDR:]PORT with a port from 0 to 65535, not \"" + text + "\"");
  options.port = static_cast<uint16_t>(number);
  return options;
}

AdbDaemon::AdbDaemon(const std::string& state_dir, const AdbOptions& options) : impl_(new Impl) {
  impl_->daemon.state_dir = state_dir;
  impl_->daemon.options = options;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + options.address);
  impl_->listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  setsockopt(impl_->listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t size = sizeof address;
  if (!impl_->listener.valid() || bind(impl_->listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(impl_->listener.get(), 16) != 0 ||
      getsockname(impl_->listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("cannot listen for adb on " + options.address + ":" + std::to_string(options.port) +
                             ": " + strerror(errno));
  impl_->port = ntohs(address.sin_port);
  impl_->wake.Reset(eventfd(0, EFD_CLOEXEC));
}

AdbDaemon::~AdbDaemon() { Stop(); }

void AdbDaemon::Start() {
  // A host that goes mid-write must not end the serving process.
  signal(SIGPIPE, SIG_IGN);
  impl_->acceptor = std::thread([this] { impl_->Accept(); });
}

void AdbDaemon::Impl::Accept() {
  for (;;) {
    pollfd watch[2] = {{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) continue;
    if (watch[1].revents) return;
    int socket = accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    int one = 1;
    // Small messages answer small messages: no waiting to fill a packet.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto connection = std::make_shared<adb::Connection>(daemon, UniqueFd(socket));
    std::lock_guard<std::mutex> lock(daemon.mu);
    if (daemon.stopping) continue;
    daemon.connections.insert(connection);
    ++daemon.running;
    std::thread([this, connection] {
      connection->Run();
      std::lock_guard<std::mutex> held(daemon.mu);
      daemon.connections.erase(connection);
      --daemon.running;
      daemon.changed.notify_all();
    }).detach();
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
  impl_->daemon.changed.wait(held, [this] { return impl_->daemon.running == 0; });
  held.unlock();
  impl_->wake.Reset();
}

const std::string& AdbDaemon::address() const { return impl_->daemon.options.address; }
uint16_t AdbDaemon::port() const { return impl_->port; }

void TrustAdbKey(const std::string& state_dir, const std::string& key_file) {
  std::ifstream in(key_file);
  if (!in) throw std::invalid_argument("cannot read " + key_file);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!adb::TrustKey(state_dir, text.str(), &error)) throw std::invalid_argument(key_file + ": " + error);
}

}  // namespace sim
