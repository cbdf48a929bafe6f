/*
 * Runs the simulated drivers inside a umockdev testbed: the constructor creates every node from
 * AllNodes, attaches one handler to each, and routes its ioctl, write and read signals into Impl.
 * An ioctl is looked up by node and number, checked against scripted failure rules, served by the
 * request's handler through a Call, traced, and only then completed; a non-negative result on a
 * request with a takes_up property schedules that property on the Responder. Scenario text is
 * parsed line by line into directives that change state, samples, failures or response delays, or
 * that edit files of the testbed. One mutex in Impl guards what these paths share. Stop detaches
 * the handlers and saves the driver state, and the destructor runs it before the handlers and
 * testbed are released.
 */
#include "driver_set.h"

#include <errno.h>
#include <glib.h>
#include <stdio.h>
#include <string.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "driver_state.h"
#include "nodes.h"
#include "phone_clock.h"
#include "phone_layout.h"
#include "responder.h"
#include "scenario.h"
#include "sim/trace_file.h"
#include "state/state_dir.h"
#include "state/state_files.h"
#include "unknown_requests.h"

namespace sim {
namespace {

// Delay before a taken-up calibration property is turned on, used when the scenario scripted no
// respond time for that property or for "all".
constexpr int kDefaultResponseMs = 200;

// The GError is dropped: a null child is all the caller needs, and Payload::Follow turns it into
// Fault{EFAULT}.
UMockdevIoctlData* ResolvePointer(UMockdevIoctlData* data, size_t offset, size_t length) {
  GError* error = nullptr;
  // The resolved buffer belongs to this record; umockdev copies it back to
  // the caller when the request completes.
  UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, length, &error);
  g_clear_error(&error);
  return child;
}

class EmulatedDriverSet final : public DriverSet {
 public:
  EmulatedDriverSet(const std::string& state_dir, double time_scale);
  ~EmulatedDriverSet() override;

  void Script(const std::string& scenario) override;
  std::string State(const std::string& key) const override;
  void SetTimeScale(double scale) override;
  void SetBootMode(const std::string* contents) override;
  const std::string& testbed_dir() const override;
  void ClearPowerStates() override;
  void Stop() override;
  std::vector<std::string> UnknownRequests() const override;
  std::vector<std::string> Faults() const override;
  void SaveState() override;
  std::vector<std::string> TakeProblems() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace

struct EmulatedDriverSet::Impl {
  std::string state_dir;
  std::string testbed_dir;
  UMockdevTestbed* testbed = nullptr;
  // Kept so that the destructor can unref each handler once Stop has detached it.
  std::vector<UMockdevIoctlBase*> handlers;  // one per node

  // Taken by the signal handlers, Apply and every public method that reads or changes these
  // fields, so requests and scenario changes never interleave.
  mutable std::mutex mu;  // everything below
  double time_scale = 1;
  DriverState state;
  Scripted scripted;
  UnknownRequestLog unknown;
  std::vector<std::string> faults;
  std::unique_ptr<Responder> responder;
  bool stopped = false;

  // A trace that cannot be appended is recorded in faults and does not fail the request being
  // traced.
  void Trace(TraceEntry& entry) {
    entry.time = phone_clock_seconds();
    if (!AppendTrace(state_dir, entry)) faults.push_back("cannot append to the trace in " + state_dir);
  }

  // A respond time scripted for the property itself wins over one for "all", which wins over 200
  // ms; a negative time means the property is never turned on. The delay shrinks with time_scale:
  // 200 ms at scale 4 becomes 50000 microseconds.
  void Respond(const Request& request) {
    if (request.takes_up == nullptr || responder == nullptr) return;
    int ms = kDefaultResponseMs;
    if (auto own = scripted.respond_ms.find(request.takes_up); own != scripted.respond_ms.end()) ms = own->second;
    else if (auto all = scripted.respond_ms.find("all"); all != scripted.respond_ms.end()) ms = all->second;
    if (ms < 0) return;
    auto delay = std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 / time_scale));
    responder->Schedule(Responder::Clock::now() + delay, request.takes_up);
  }

  // The first firing failure rule replaces the whole answer: the handler never runs, so the state
  // and the caller's buffer stay untouched. A Fault thrown by the handler becomes result -1 with
  // its errno.
  void Serve(const Request& request, UMockdevIoctlData* argument, TraceEntry& entry) {
    auto rules = scripted.failures.find(request.name);
    if (rules != scripted.failures.end()) {
      if (const Failure* failure = FirstFiring(rules->second)) {
        entry.result = failure->result;
        entry.error = failure->error;
        return;
      }
    }
    Call call{request, Payload(argument, ResolvePointer), state, scripted.samples, entry, state_dir, faults};
    try {
      request.serve(call);
    } catch (const Fault& fault) {
      entry.result = -1;
      entry.error = fault.error;
    }
  }

  // For a number this node does not serve, the trace takes the name from whichever node does own
  // it, or else a numeric text. The call fails with ENOTTY and is noted as unknown.
  void HandleIoctl(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mu);
    TraceEntry entry;
    entry.node = umockdev_ioctl_client_get_devnode(client);
    entry.code = static_cast<uint32_t>(umockdev_ioctl_client_get_request(client));
    const NodeDriver* node = FindNode(entry.node);
    const Request* request = node != nullptr ? FindRequest(*node, entry.code) : nullptr;
    if (request == nullptr) {
      const NodeDriver* owner = OwnerOf(entry.code);
      entry.request = owner != nullptr ? FindRequest(*owner, entry.code)->name : RequestNumberText(entry.code);
      entry.result = -1;
      entry.error = ENOTTY;
      unknown.Note(entry.node, entry.code);
    } else {
      entry.request = request->name;
      Serve(*request, umockdev_ioctl_client_get_arg(client), entry);
      // Respond runs only for a non-negative result, so a failed or faulted calibration request
      // never turns its property on.
      if (entry.result >= 0) Respond(*request);
    }
    // Trace first: once the request completes, the caller may read the trace.
    Trace(entry);
    umockdev_ioctl_client_complete(client, entry.result, entry.error);
  }

  // Every write succeeds with its full length unless a "write" failure rule fires; that rule name
  // applies to writes on any node. A node without a write entry is still answered, but noted as
  // unknown. The trace shows each whole 4-byte word in hex and leaves out a trailing remainder: 6
  // bytes show one word.
  void HandleWrite(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mu);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    TraceEntry entry;
    entry.node = umockdev_ioctl_client_get_devnode(client);
    entry.request = "write";
    const NodeDriver* node = FindNode(entry.node);
    if (node == nullptr || node->write == nullptr) unknown.NoteWrite(entry.node);
    int length = argument != nullptr ? argument->data_len : 0;
    auto rules = scripted.failures.find("write");
    const Failure* failure = rules != scripted.failures.end() ? FirstFiring(rules->second) : nullptr;
    if (failure != nullptr) {
      entry.result = failure->result;
      entry.error = failure->error;
    } else {
      // Words are read in host byte order, so on a little-endian host the bytes 01 00 00 00 show
      // as "0x1".
      for (int i = 0; i + 4 <= length; i += 4) {
        uint32_t word;
        memcpy(&word, argument->data + i, sizeof word);
        char hex[16];
        snprintf(hex, sizeof hex, "%s0x%x", i ? "," : "", word);
        entry.in += hex;
      }
      entry.result = length;
      if (node != nullptr && node->write != nullptr) {
        Call call{*node->write, Payload(argument, ResolvePointer), state, scripted.samples, entry, state_dir, faults};
        node->write->serve(call);
      }
    }
    Trace(entry);
    umockdev_ioctl_client_complete(client, entry.result, entry.error);
  }

  // `failing`: requests this scenario gave failure rules so far; its first
  // rule for a request replaces those of earlier scenarios, later ones add.
  void Apply(const Directive& directive, std::set<std::string>& failing) {
    std::lock_guard<std::mutex> lock(mu);
    switch (directive.kind) {
      case Directive::kSet: state.Set(directive.name, directive.value); break;
      case Directive::kSamples: scripted.samples.Script(directive.name, directive.samples); break;
      case Directive::kFail:
        // The first fail directive for a name within one Script call clears the rules left by
        // earlier scenarios; later ones in the same call add to them. Two fail lines for X in one
        // scenario keep both, and the next scenario's first X line drops both.
        if (failing.insert(directive.name).second) scripted.failures[directive.name].clear();
        scripted.failures[directive.name].push_back(directive.failure);
        break;
      // A later respond directive for the same name overwrites the earlier time.
      case Directive::kRespond: scripted.respond_ms[directive.name] = directive.respond_ms; break;
      case Directive::kBootMode:
      case Directive::kAbsent: break;  // files of the testbed, see Script
    }
  }
};

namespace {

// Returning TRUE tells umockdev the signal was handled; HandleIoctl completes the request itself.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  static_cast<EmulatedDriverSet::Impl*>(data)->HandleIoctl(client);
  return TRUE;
}

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  static_cast<EmulatedDriverSet::Impl*>(data)->HandleWrite(client);
  return TRUE;
}

gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  // Completing with 0 gives every read an immediate end of file.
  umockdev_ioctl_client_complete(client, 0, 0);  // the nodes have nothing to read
  return TRUE;
}

}  // namespace

// The saved state is loaded before any node exists, so the first request already sees it. Because
// each start makes a new testbed, a boot mode kept by an earlier session is written into it again.
// The responder is created last.
EmulatedDriverSet::EmulatedDriverSet(const std::string& state_dir, double time_scale) : impl_(new Impl) {
  impl_->state_dir = state_dir;
  impl_->time_scale = time_scale;
  impl_->state.Load(state_dir + "/" + kDriverStateFile);
  impl_->testbed = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  impl_->testbed_dir = root;
  g_free(root);
  for (const NodeDriver* node : AllNodes()) {
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), impl_.get());
    g_signal_connect(handler, "handle-write", G_CALLBACK(OnWrite), impl_.get());
    g_signal_connect(handler, "handle-read", G_CALLBACK(OnRead), impl_.get());
    impl_->handlers.push_back(handler);
    GError* error = nullptr;
    // The first node that cannot be added or attached aborts construction, with umockdev's message
    // when it gave one.
    if (!umockdev_testbed_add_from_string(impl_->testbed, node->description, &error) ||
        !umockdev_testbed_attach_ioctl(impl_->testbed, node->path, handler, &error)) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error(std::string("cannot create ") + node->path + ": " + message);
    }
  }
  std::string kept = state_dir + "/" + kKeptBootModeFile;
  // The kept copy exists only when a session before this one set a boot mode and did not remove
  // it.
  if (access(kept.c_str(), F_OK) == 0) {
    std::string contents = ReadWholeFile(kept);
    SetBootMode(&contents);
  }
  impl_->responder = std::make_unique<Responder>(state_dir);
}

EmulatedDriverSet::~EmulatedDriverSet() {
  Stop();
  for (UMockdevIoctlBase* handler : impl_->handlers) g_object_unref(handler);
  g_object_unref(impl_->testbed);
}

// The stopped flag makes repeat calls return at once. The responder is moved out under the lock
// and destroyed after it is released, so its thread is joined without holding mu; its faults are
// read first, while it still exists.
void EmulatedDriverSet::Stop() {
  std::unique_ptr<Responder> responder;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (impl_->stopped) return;
    impl_->stopped = true;
    responder = std::move(impl_->responder);
  }
  std::vector<std::string> responder_faults = responder->Faults();
  responder.reset();  // joins its thread
  // Handlers are detached before the state is saved, so no later request changes what was kept.
  for (const NodeDriver* node : AllNodes()) umockdev_testbed_detach_ioctl(impl_->testbed, node->path, nullptr);
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->faults.insert(impl_->faults.end(), responder_faults.begin(), responder_faults.end());
  }
  SaveState();
}

void EmulatedDriverSet::SaveState() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::string dir = impl_->state_dir + "/" + kDriversDir;
  std::string error;
  // An existing directory is accepted. The fault uses Save's error text, or a creation message
  // when mkdir was the step that failed.
  if ((mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) ||
      !impl_->state.Save(impl_->state_dir + "/" + kDriverStateFile, &error))
    impl_->faults.push_back("driver state not kept: " + (error.empty() ? "cannot create " + dir : error));
}

// Hands over the unknown requests and the faults, then clears the faults so that each is reported
// once. A running responder's own faults are not included here; Stop moves them into faults.
std::vector<std::string> EmulatedDriverSet::TakeProblems() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> problems = impl_->unknown.Take();
  problems.insert(problems.end(), impl_->faults.begin(), impl_->faults.end());
  impl_->faults.clear();
  return problems;
}

// Line numbers count every line, blank ones included. A bad line is rethrown as invalid_argument
// carrying its number and text, and the lines before it stay applied.
void EmulatedDriverSet::Script(const std::string& scenario) {
  std::stringstream lines(scenario);
  std::string line;
  int number = 0;
  std::set<std::string> failing;
  while (std::getline(lines, line)) {
    ++number;
    try {
      std::optional<Directive> directive = ParseScenarioLine(line);
      if (!directive) continue;
      if (directive->kind == Directive::kBootMode) {
        SetBootMode(directive->no_boot_mode ? nullptr : &directive->value);
      } else if (directive->kind == Directive::kAbsent) {
        const std::string& node = directive->name;
        std::string path = impl_->testbed_dir + node;
        // The node name must start with /dev/ and contain no "..", so the unlink stays inside the
        // testbed; a node that is not there is reported the same way.
        if (node.rfind("/dev/", 0) != 0 || node.find("..") != std::string::npos || unlink(path.c_str()) != 0)
          throw std::invalid_argument("no such node " + node);
      } else {
        impl_->Apply(*directive, failing);
      }
    } catch (const std::invalid_argument& bad) {
      throw std::invalid_argument("scenario line " + std::to_string(number) + " \"" + line + "\": " + bad.what());
    }
  }
}

std::string EmulatedDriverSet::State(const std::string& key) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->state.Get(key);
}

void EmulatedDriverSet::SetTimeScale(double scale) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // A zero or negative scale falls back to 1, which keeps the division in Respond finite.
  impl_->time_scale = scale > 0 ? scale : 1;
}

void EmulatedDriverSet::SetBootMode(const std::string* contents) {
  // The file as programs see it in the testbed, and the copy the phone keeps
  // for its next session.
  std::string file = impl_->testbed_dir + PHONE_BOOT_MODE_PATH;
  std::string kept = impl_->state_dir + "/" + kKeptBootModeFile;
  // Null removes both copies, and a file that is already gone is not an error.
  if (contents == nullptr) {
    for (const std::string& path : {file, kept})
      if (unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("cannot remove " + path + ": " + strerror(errno));
    return;
  }
  std::string error;
  // The testbed file is written first; if the kept copy then fails, the testbed file stays written
  // and the error is thrown.
  if (!WriteWholeFile(file, *contents, &error) || !WriteWholeFile(kept, *contents, &error))
    throw std::runtime_error(error);
}

const std::string& EmulatedDriverSet::testbed_dir() const { return impl_->testbed_dir; }

void EmulatedDriverSet::ClearPowerStates() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->state.ClearPowerStates();
}

std::vector<std::string> EmulatedDriverSet::UnknownRequests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->unknown.Texts();
}

std::vector<std::string> EmulatedDriverSet::Faults() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> faults = impl_->faults;
  if (impl_->responder != nullptr) {
    std::vector<std::string> more = impl_->responder->Faults();
    faults.insert(faults.end(), more.begin(), more.end());
  }
  return faults;
}

namespace {

// Accepts only an absolute path on tmpfs that this process can write and enter.
bool IsWritableMemoryDir(const char* dir) {
  struct statfs fs {};
  return dir != nullptr && *dir == '/' && statfs(dir, &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
         access(dir, W_OK | X_OK) == 0;
}

// umockdev makes its scratch folder in glib's temporary directory, which
// glib takes from TMPDIR once and keeps. Unless the user chose TMPDIR, point
// it at a memory file system for that one look: making and removing the
// testbed then never waits for a disk.
void PreferMemoryScratchDir() {
  // Runs once per process, because glib reads the temporary directory once and caches it.
  static std::once_flag once;
  std::call_once(once, [] {
    const char* chosen = getenv("TMPDIR");
    if (chosen != nullptr && *chosen != '\0') return;
    for (const char* dir : {static_cast<const char*>(getenv("XDG_RUNTIME_DIR")), "/dev/shm"}) {
      if (!IsWritableMemoryDir(dir)) continue;
      setenv("TMPDIR", dir, 1);
      // Making glib read the directory now caches it; TMPDIR is then unset again, so the
      // environment the rest of the process sees is unchanged.
      g_get_tmp_dir();
      unsetenv("TMPDIR");
      return;
    }
  });
}

}  // namespace
}  // namespace sim

// The library's one entry point (StartDriverSet in driver_loader.cpp).
extern "C" __attribute__((visibility("default"))) sim::DriverSet* sim_start_driver_set(const char* state_dir,
                                                                                       double time_scale) {
  // The scratch directory must be chosen before the constructor calls umockdev_testbed_new.
  sim::PreferMemoryScratchDir();
  return new sim::EmulatedDriverSet(state_dir, time_scale);
}
