#pragma once
// The simulated phone: one state directory, the drivers (umockdev ioctl
// handlers in this process), and a sandbox in which deliverables run
// unchanged with the phone's /mnt, /vendor and /sys.
//
//   sim::Phone phone;                              // fresh phone, drivers attached
//   phone.drivers().Script("samples PROX_READ_RAW 100 101 102");
//   auto run = phone.Run({"calibrix", "-w", "measure", "-t", "p", "-c", "3"});
//   EXPECT_EQ(run.out, "...");
//   auto reads = phone.Trace("/dev/als_ps");
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One driver request (or node read/write, or pause) as the phone saw it.
struct TraceEntry {
  double time = 0;          // seconds of phone time since the phone started
  int pid = 0;
  std::string node;         // "/dev/als_ps", ...; "pause" for a pause
  std::string request;      // "PROX_READ_RAW", "read", "write", "open", "close", or the pause call ("nanosleep")
  uint32_t code = 0;        // request number; 0 for read, write and pauses
  std::string in;           // decoded payload handed to the driver
  std::string out;          // decoded payload the driver handed back
  int result = 0;
  int error = 0;            // errno of a failed request
  double pause = 0;         // pauses: requested seconds
};

struct LogEntry {
  double time = 0;
  int pid = 0;
  int tid = 0;              // thread id; the main thread's is the pid
  int priority = 0;         // 3 debug, 4 info, 6 error
  std::string tag;
  std::string message;      // exact text, line ends included
};

struct RunResult {
  int status = -1;          // exit status, or 128 + signal number
  std::string out;          // standard output
  std::string err;          // standard error
  bool timed_out = false;   // killed for outliving RunOptions::limit_seconds
};

struct RunOptions {
  std::string input;                 // standard input
  std::vector<std::string> env;      // extra "NAME=value" entries
  // Real seconds the program may run before it is killed (SIGKILL); 0: no
  // limit. For runs that might never end, such as a sweep of failures.
  double limit_seconds = 0;
};

class Drivers {
 public:
  // Scenario lines (the phonesim scenario format, see sim/README.md):
  //   set <state key> <value>
  //   samples <REQUEST> <sample>...      a,b,c for three words; "text" for a raw text answer
  //   fail <REQUEST> errno <e> [result <r>] [times <n>|always] [after <n>]
  //   respond <property>|all after <ms>|never
  //   boot_mode <text>|none
  //   absent <node>
  // Throws std::invalid_argument naming the bad line.
  virtual void Script(const std::string& scenario) = 0;
  // Driver state by key ("als_ps.prox_power", "irtx.wave", ...); "" if unset.
  virtual std::string State(const std::string& key) const = 0;
  virtual ~Drivers() = default;
};

class Phone {
 public:
  // A fresh phone in a new temporary state directory, removed at the end.
  Phone();
  // The phone kept in `state_dir` (created when missing), kept at the end.
  // Throws std::runtime_error, touching nothing, when `state_dir` is neither
  // a phone's state directory nor empty.
  // While it lives, no other process starts drivers on that state: a second
  // one waits, and a served phone's state (sim/served_phone.h) is refused.
  explicit Phone(const std::string& state_dir);
  // The stored state of the phone in `state_dir` without drivers of its own,
  // for a phone whose drivers another process owns (a served phone) or for
  // looking only at files: properties, NVRAM, files, log and trace, on the
  // clock of the phone that owns the drivers (`started`, `time_scale`).
  // Run, SandboxCommand, drivers(), SetTimeScale and SetBootMode throw
  // std::logic_error.
  static std::unique_ptr<Phone> StateOnly(const std::string& state_dir, double started, double time_scale);
  // Reports, through the problem reporter (below), every request its drivers
  // did not know and every write of its own state that failed.
  ~Phone();
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  const std::string& state_dir() const;

  // Phone time runs `scale` times faster than real time for pauses of the
  // programs run on it and for the rest of the phone's delays (default: 100
  // for a fresh phone, 1 for a kept one).
  void SetTimeScale(double scale);
  double time_scale() const;

  // Runs a program on the phone: argv[0] is a path, or a name looked up in
  // the build's program directory and then PATH. Waits for it to end.
  RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});
  // The sandbox command line that runs a program on this phone (for callers
  // that start processes themselves). The program gets the caller's
  // environment less what reaches into the host (sim::ReachesHost), then
  // `env` ("NAME=value"), then the phone's own; nothing else.
  std::vector<std::string> SandboxCommand(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& env = {}) const;

  Drivers& drivers();

  // System properties.
  std::string GetProperty(const std::string& key) const;   // "" when unset
  bool HasProperty(const std::string& key) const;
  void SetProperty(const std::string& key, const std::string& value);

  // NVRAM records; a record never written reads as zeros of its size.
  std::vector<uint8_t> ReadNvram(int lid) const;
  void WriteNvram(int lid, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> ReadNvramBackup(int lid) const;  // empty when never backed up
  void AddNvramFault(const std::string& rule);         // "18 unreadable", "backup fail", ...

  // Files as the phone sees them ("/mnt/vendor/nvcfg/...", "/vendor/bin/...").
  std::string HostPath(const std::string& phone_path) const;
  bool FileExists(const std::string& phone_path) const;
  std::string ReadFile(const std::string& phone_path) const;
  void WriteFile(const std::string& phone_path, const std::string& contents);
  void RemoveFile(const std::string& phone_path);

  // "/sys/class/BOOT/BOOT/boot/boot_mode"; nullopt removes the file.
  void SetBootMode(const std::optional<std::string>& contents);

  // A reboot, as RebootPhoneState (below), and the running drivers' power
  // states go back to off as well.
  void Reboot();

  std::vector<LogEntry> Log() const;
  std::vector<TraceEntry> Trace() const;
  // One node, or "pause", or "property": the properties the rest of the
  // phone changed (request: the key, in: the value), left out of the others.
  std::vector<TraceEntry> Trace(const std::string& node) const;
  // The same with each open() and close() of a node as entries of their own
  // (request "open" / "close"); an empty node means all nodes and pauses.
  std::vector<TraceEntry> TraceWithOpens(const std::string& node = "") const;
  void ClearLog();
  void ClearTrace();

  // A request no driver knows, or one sent to a node that does not know it,
  // is answered with ENOTTY and fails the test when the phone is destroyed.
  // A test that sends such requests on purpose says so first.
  void ExpectUnknownRequests();
  // One text per such request so far: the node, the request number, how
  // often, and the requests that node knows.
  std::vector<std::string> UnknownRequests() const;

 private:
  friend class PhoneServer;  // owns its phone under the lock it holds for its whole life
  enum class Kind { kKept, kServed, kStateOnly };
  Phone(const std::string& state_dir, Kind kind);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where a phone reports, when it is destroyed, what went wrong out of sight
// while it ran. Tests linking vendor::sim fail the running test with each
// message; elsewhere the default prints it to standard error. Returns the
// reporter it replaces.
using ProblemReporter = void (*)(const std::string& problem);
ProblemReporter SetProblemReporter(ProblemReporter reporter);

// Removes a phone's state directory (phonesim reset); a missing one is fine.
// Throws std::runtime_error, touching nothing, for a directory that is
// neither a phone's nor empty, or whose phone is served; waits while another
// process runs a phone on it.
void RemovePhoneState(const std::string& state_dir);

// A reboot of the phone kept in `state_dir` while no drivers run on it:
// properties other than persist. ones are gone, and so are the drivers'
// power states in their stored state; persist. properties, NVRAM, files,
// calibration values, the log and the trace stay. A missing or empty
// directory has nothing to reboot. Throws std::runtime_error, touching
// nothing, for a directory that is neither a phone's nor empty.
void RebootPhoneState(const std::string& state_dir);

// Directory of the build's programs and libraries (set by CTest through
// VENDOR_BUILD_DIR, else next to the running test).
std::string BuildDir();

// The java that runs Java programs on the phone: one of the build's own
// architecture (VENDOR_PHONE_JAVA, in the environment or set when building).
// Programs on the phone that are started as `java` get it.
std::string PhoneJava();

// The serial number of a served phone (ro.serialno). One served without a
// serial gets DefaultSerial: "PS" and twelve digits or capital letters from
// a hash of its state directory's path, stable between runs.
inline constexpr char kSerialProperty[] = "ro.serialno";
std::string DefaultSerial(const std::string& state_dir);

}  // namespace sim
