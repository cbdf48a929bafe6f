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
#include "sandbox.h"
#include "served/state_lock.h"
#include "services.h"
#include "state_dir.h"
#include "transport.h"

namespace sim {
namespace adb {
namespace {

// After `adb reboot` the stream says nothing and ends; the phone then goes
// down ("reboot:bootloader": into its bootloader).
class RebootStream : public Stream {
 public:
  RebootStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote, std::string target)
      : Stream(std::move(connection), local, remote), target_(std::move(target)) {}
  void Begin() override {
    Daemon* daemon = &connection()->daemon();
    Finish();
    InBackground(daemon, [daemon, target = target_] { daemon->Reboot(target); });
  }

  // Runs `work` on a thread of its own that the daemon's stop waits for.
  static void InBackground(Daemon* daemon, std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(daemon->mu);
      if (daemon->stopping) return;
      ++daemon->running;
    }
    std::thread([daemon, work = std::move(work)] {
      work();
      std::lock_guard<std::mutex> lock(daemon->mu);
      --daemon->running;
      daemon->changed.notify_all();
    }).detach();
  }

 private:
  const std::string target_;
};

// "root:" and "unroot:": the daemon's answer for the phone's build type; a
// daemon that changes who it runs as restarts, and every host connects
// again, as after a phone's daemon restarted.
class RootStream : public Stream {
 public:
  RootStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote, bool root)
      : Stream(std::move(connection), local, remote), root_(root) {}
  void Begin() override {
    Daemon* daemon = &connection()->daemon();
    bool restart = false;
    std::string answer;
    if (root_ == daemon->RunsAsRoot()) {
      answer = root_ ? "adbd is already running as root\n" : "adbd not running as root\n";
    } else if (root_ && daemon->Property("ro.debuggable", "0") != "1") {
      answer = "adbd cannot run as root in production builds\n";
    } else if (!property_store::Write(daemon->state_dir, "service.adb.root", root_ ? "1" : "0", 1)) {
      answer = "adbd: cannot change who it runs as\n";
    } else {
      answer = root_ ? "restarting adbd as root\n" : "restarting adbd as non root\n";
      restart = true;
    }
    Write(answer);
    Finish();
    if (restart) RebootStream::InBackground(daemon, [daemon] { daemon->Restart(); });
  }

 private:
  const bool root_;
};

// A file of the phone's overlay folder (verity, overlays set up), made or
// removed; false when that fails.
bool MarkOverlay(const std::string& state_dir, const char* name, bool present) {
  std::string path = state_dir + "/" + name;
  if (!present) return unlink(path.c_str()) == 0 || errno == ENOENT;
  std::error_code error;
  std::filesystem::create_directories(state_dir + "/" + kOverlayDir, error);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Whether the running phone booted with verity on.
bool BootedWithVerity(const Daemon& daemon) {
  return daemon.Property("ro.boot.veritymode", "enforcing") != "disabled";
}

// "disable-verity:" and "enable-verity:": the answer of a phone's daemon
// (verified boot 2.0, unlocked): never on a production build; only as
// root; the flag kept in the phone's state (kVerityDisabledFile) takes
// effect at the next boot. Overlays are set up once verity is off in the
// running phone, and dropped at the first boot with verity on.
class VerityStream : public Stream {
 public:
  VerityStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote, bool enable)
      : Stream(std::move(connection), local, remote), enable_(enable) {}
  void Begin() override {
    Write(Answer(connection()->daemon()));
    Finish();
  }

 private:
  std::string Answer(const Daemon& daemon) const {
    if (daemon.Property("ro.debuggable", "0") != "1") return "verity cannot be disabled/enabled - USER build\n";
    if (!daemon.RunsAsRoot()) return "Error getting verity state. Try adb root first?\n";
    const std::string& state = daemon.state_dir;
    const bool enabled = !VerityDisabled(state);
    const bool set_up = access((state + "/" + kOverlaySetUpFile).c_str(), F_OK) == 0;
    std::string said;
    bool changed = false;
    if (enabled == enable_) {
      said = enable_ ? "verity is already enabled\n" : "verity is already disabled\n";
    } else if (!MarkOverlay(state, kVerityDisabledFile, !enable_)) {
      return "Error setting verity\n";
    } else {
      changed = true;
    }
    // The overlays: set up where verity is off in the running phone,
    // dropped (at the next boot) when verity comes back.
    if (enable_ && changed && set_up && MarkOverlay(state, kOverlaySetUpFile, false)) said += "disabling overlayfs\n";
    if (!enable_ && !BootedWithVerity(daemon) && !set_up && MarkOverlay(state, kOverlaySetUpFile, true)) {
      said += "using overlayfs\n";
      changed = true;
    }
    if (changed && enabled != enable_) said += enable_ ? "Successfully enabled verity\n" : "Successfully disabled verity\n";
    if (changed) said += "Now reboot your device for settings to take effect\n";
    return said;
  }

  const bool enable_;
};

// "remount:": as a phone's daemon with its remount tool. Only as root; on
// a phone that booted with verity on, verity goes off and the overlays are
// set up for the next boot; once booted with verity off, the overlaid
// folders (/system, and /vendor where it is read-only) become writable at
// once. What is written stays in the phone's state from boot to boot.
class RemountStream : public Stream {
 public:
  RemountStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote)
      : Stream(std::move(connection), local, remote) {}
  void Begin() override {
    Daemon* daemon = &connection()->daemon();
    std::shared_ptr<Stream> self = shared_from_this();
    // The remount itself is a request to the phone's server: off the
    // connection's thread.
    RebootStream::InBackground(daemon, [daemon, self] {
      self->Write(Answer(*daemon));
      self->Finish();
    });
  }

 private:
  static std::string Answer(const Daemon& daemon) {
    if (!daemon.RunsAsRoot()) return "Not running as root. Try \"adb root\" first.\nremount failed\n";
    if (daemon.Property("ro.debuggable", "0") != "1")
      return "only functions on userdebug or eng builds\n/system/bin/remount exited with status 1\nremount failed\n";
    const std::string& state = daemon.state_dir;
    const bool set_up = access((state + "/" + kOverlaySetUpFile).c_str(), F_OK) == 0;
    std::string said;
    if (BootedWithVerity(daemon)) {
      for (const std::string& partition : OverlaidPartitions(state))
        said += "Disabling verity for " + partition + "\nUsing overlayfs for " + partition + "\n";
      if (!MarkOverlay(state, kVerityDisabledFile, true) || !MarkOverlay(state, kOverlaySetUpFile, true))
        return "Skipping /system for remount\n/system/bin/remount exited with status 7\nremount failed\n";
      return said + "Now reboot your device for settings to take effect\nremount succeeded\n";
    }
    if (!set_up) {
      for (const std::string& partition : OverlaidPartitions(state)) said += "Using overlayfs for " + partition + "\n";
      MarkOverlay(state, kOverlaySetUpFile, true);
    }
    try {
      daemon.phone().Remount();
    } catch (const std::exception& error) {
      return said + "failed to remount partition dev:overlay mnt:/system: " + error.what() +
             "\n/system/bin/remount exited with status 10\nremount failed\n";
    }
    return said + "remount succeeded\n";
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

std::shared_ptr<Stream> OpenService(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                    const std::string& service) {
  ShellRequest shell;
  if (ParseShellService(service, &shell)) return OpenShell(connection, local, remote, shell);
  if (service == "sync:") return OpenSync(connection, local, remote);
  if (service.rfind("reboot:", 0) == 0) return std::make_shared<RebootStream>(connection, local, remote, service.substr(7));
  if (IsSocketService(service)) return OpenSocket(connection, local, remote, service);
  if (service.rfind("reverse:", 0) == 0) return OpenReverse(connection, local, remote, service.substr(8));
  if (service == "root:" || service == "unroot:")
    return std::make_shared<RootStream>(connection, local, remote, service == "root:");
  if (service == "remount:") return std::make_shared<RemountStream>(connection, local, remote);
  if (service == "disable-verity:" || service == "enable-verity:")
    return std::make_shared<VerityStream>(connection, local, remote, service == "enable-verity:");
  return nullptr;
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
    int socket = accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0) {
      Admit(UniqueFd(socket));
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // No descriptor for now: the waiting host is taken once one is free,
      // without spinning meanwhile.
      poll(nullptr, 0, 100);
    }
  }
}

void AdbDaemon::Impl::Admit(UniqueFd socket) {
  int one = 1;
  // Small messages answer small messages: no waiting to fill a packet.
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
  int fd = open(key_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat about;
  if (fd < 0 || fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    if (fd >= 0) close(fd);
    throw std::invalid_argument("cannot read " + key_file + (fd >= 0 ? ": not a regular file" : ""));
  }
  std::string text;
  char chunk[4096];
  ssize_t n;
  while (text.size() < 64 * 1024 && (n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  close(fd);
  std::string error;
  if (!adb::TrustKey(state_dir, text, &error)) {
    // Not a key: the caller's argument; anything else: the phone's keys file.
    if (error == adb::kNotAKey) throw std::invalid_argument(key_file + ": " + error);
    throw std::runtime_error(error);
  }
}

}  // namespace sim
