// The services a stream opens, by name; here those the daemon answers
// itself: reboot, root and unroot, disable-verity and enable-verity, and
// remount.
#include "services.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "daemon.h"
#include "property_store.h"
#include "sandbox/sandbox.h"
#include "state/state_dir.h"
#include "transport.h"

namespace sim::adb {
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
  return UniqueFd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)).valid();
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

}  // namespace sim::adb
