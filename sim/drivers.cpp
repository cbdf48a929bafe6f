/*
 * Simulates a phone's sensor, IR, SD card and eMMC device nodes inside a umockdev testbed. Each
 * node in kNodes gets a handler whose ioctl, write and read signals lead into DriverSet::Impl. An
 * ioctl is looked up in kRequests and checked against its node; any scripted failure is applied,
 * and otherwise Serve reads or fills the caller's buffers and updates a string key/value state.
 * Every request is traced before it completes. Scenario text sets state, sample answers, failures
 * and response delays, and a responder thread writes property files after calibration requests.
 * One mutex, mu, guards all of this across the handler callbacks, the responder thread and the
 * public methods, and the state is loaded at construction and saved on destruction or Save.
 */
#include "drivers.h"

#include <errno.h>
#include <glib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "emmc/misc_sd.h"
#include "ir/irtx_requests.h"
#include "sensors/sensor_requests.h"
#include "sim/trace_file.h"

namespace sim {
namespace {

// Pairs a path with the text umockdev needs to create the device; the constructor adds the
// description and then attaches a handler at the path, so both must name the same node.
struct NodeInfo {
  const char* path;        // as programs open it
  const char* description; // umockdev device description
};

// Each entry gives the sysfs path, node name, subsystem and major:minor number of one device. The
// destructor detaches handlers by these same paths, so a node added here is both created and torn
// down.
const NodeInfo kNodes[] = {
    {"/dev/als_ps", "P: /devices/virtual/misc/als_ps\nN: als_ps\nE: SUBSYSTEM=misc\nA: dev=10:60\n"},
    {"/dev/gsensor", "P: /devices/virtual/misc/gsensor\nN: gsensor\nE: SUBSYSTEM=misc\nA: dev=10:61\n"},
    {"/dev/msensor", "P: /devices/virtual/misc/msensor\nN: msensor\nE: SUBSYSTEM=misc\nA: dev=10:62\n"},
    {"/dev/gyroscope", "P: /devices/virtual/misc/gyroscope\nN: gyroscope\nE: SUBSYSTEM=misc\nA: dev=10:63\n"},
    {"/dev/sar", "P: /devices/virtual/misc/sar\nN: sar\nE: SUBSYSTEM=misc\nA: dev=10:64\n"},
    {"/dev/irtx", "P: /devices/virtual/misc/irtx\nN: irtx\nE: SUBSYSTEM=misc\nA: dev=10:65\n"},
    {"/dev/misc-sd", "P: /devices/virtual/misc/misc-sd\nN: misc-sd\nE: SUBSYSTEM=misc\nA: dev=10:66\n"},
    {"/dev/block/mmcblk0",
     "P: /devices/platform/mmc0/block/mmcblk0\nN: block/mmcblk0\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nA: dev=179:0\n"},
};

// Ties an ioctl code to the name used in traces, scenario lines and Serve's dispatch, and to the
// one node path that accepts it.
struct RequestInfo {
  uint32_t code;
  const char* name;
  const char* node;
};

// Searched linearly and the first match wins, so each code should appear once. Names here must
// match the strings Serve compares, since Serve dispatches by name and not by code.
const RequestInfo kRequests[] = {
    {PROX_SET_POWER, "PROX_SET_POWER", "/dev/als_ps"},
    {PROX_READ_RAW, "PROX_READ_RAW", "/dev/als_ps"},
    {LIGHT_SET_POWER, "LIGHT_SET_POWER", "/dev/als_ps"},
    {LIGHT_READ_LUX, "LIGHT_READ_LUX", "/dev/als_ps"},
    {LIGHT_READ_RAW, "LIGHT_READ_RAW", "/dev/als_ps"},
    {PROX_READ_STATE_OFFSET, "PROX_READ_STATE_OFFSET", "/dev/als_ps"},
    {PROX_START_NOCOVER_CALI, "PROX_START_NOCOVER_CALI", "/dev/als_ps"},
    {LIGHT_GET_CALI, "LIGHT_GET_CALI", "/dev/als_ps"},
    {LIGHT_SET_CALI, "LIGHT_SET_CALI", "/dev/als_ps"},
    {LIGHT_SET_ZERO_LUX_CALI, "LIGHT_SET_ZERO_LUX_CALI", "/dev/als_ps"},
    {FACTORY_FLAG_SET, "FACTORY_FLAG_SET", "/dev/als_ps"},
    {PROX_CLEAR_CALI, "PROX_CLEAR_CALI", "/dev/als_ps"},
    {PROX_SET_THRESHOLD, "PROX_SET_THRESHOLD", "/dev/als_ps"},
    {ACC_SET_POWER, "ACC_SET_POWER", "/dev/gsensor"},
    {ACC_READ_TEXT, "ACC_READ_TEXT", "/dev/gsensor"},
    {ACC_GET_CALI, "ACC_GET_CALI", "/dev/gsensor"},
    {ACC_START_STATIC_CALI, "ACC_START_STATIC_CALI", "/dev/gsensor"},
    {MAG_SET_POWER, "MAG_SET_POWER", "/dev/msensor"},
    {MAG_READ_TEXT, "MAG_READ_TEXT", "/dev/msensor"},
    {GYRO_SET_POWER, "GYRO_SET_POWER", "/dev/gyroscope"},
    {GYRO_READ, "GYRO_READ", "/dev/gyroscope"},
    {GYRO_START_STATIC_CALI, "GYRO_START_STATIC_CALI", "/dev/gyroscope"},
    {GYRO_GET_CALI, "GYRO_GET_CALI", "/dev/gyroscope"},
    {SAR_SET_POWER, "SAR_SET_POWER", "/dev/sar"},
    {SAR_READ, "SAR_READ", "/dev/sar"},
    {SAR_GET_CALI, "SAR_GET_CALI", "/dev/sar"},
    {SAR_CALIBRATE, "SAR_CALIBRATE", "/dev/sar"},
    {SAR_REG_ACCESS, "SAR_REG_ACCESS", "/dev/sar"},
    {IRTX_IOC_SET_CARRIER_FREQ, "IRTX_IOC_SET_CARRIER_FREQ", "/dev/irtx"},
    {IRTX_IOC_GET_SOLUTION_TYPE, "IRTX_IOC_GET_SOLUTION_TYPE", "/dev/irtx"},
    {IRTX_IOC_SET_DUTY_CYCLE, "IRTX_IOC_SET_DUTY_CYCLE", "/dev/irtx"},
    {static_cast<uint32_t>(MISC_SD_GET_CID), "MISC_SD_GET_CID", "/dev/misc-sd"},
    {static_cast<uint32_t>(MMC_IOC_CMD), "MMC_IOC_CMD", "/dev/block/mmcblk0"},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr for an unlisted
// code.
const RequestInfo* FindRequest(uint32_t code) {
  for (const RequestInfo& r : kRequests)
    if (r.code == code) return &r;
  return nullptr;
}

// "write" is accepted besides the ioctl names because HandleWrite traces and looks up failures
// under that name; the samples and fail verbs reject anything else.
bool KnownRequestName(const std::string& name) {
  if (name == "write") return true;
  for (const RequestInfo& r : kRequests)
    if (name == r.name) return true;
  return false;
}

// Answers a driver gives until a scenario says otherwise.
const std::map<std::string, std::string> kDefaultSamples = {
    {"PROX_READ_RAW", "100"},
    {"LIGHT_READ_RAW", "200"},
    {"LIGHT_READ_LUX", "150"},
    {"PROX_READ_STATE_OFFSET", "0"},
    {"ACC_READ_TEXT", "0,0,9807"},
    {"MAG_READ_TEXT", "100,-100,500"},
    {"GYRO_READ", "0,0,0"},
    {"SAR_READ", "6553650,6553650,6553650"},
};

// Driver state a fresh phone starts with.
const std::map<std::string, std::string> kDefaultState = {
    {"als_ps.light_cali", "1000"},
    {"gsensor.static_x", "12"}, {"gsensor.static_y", "-8"}, {"gsensor.static_z", "30"},
    {"gyroscope.static_x", "5"}, {"gyroscope.static_y", "-3"}, {"gyroscope.static_z", "2"},
    {"sar.cali", "0,0,0,0,0,0"},
    {"sar.cali_result", "100,200,300,400,500,600"},
    {"irtx.solution", "0"},
    {"emmc.ext_csd_rev", "8"}, {"emmc.supported_modes", "1"}, {"emmc.ffu_features", "1"},
    {"emmc.ffu_arg", "0"}, {"emmc.fw_rev", "5"}, {"emmc.ffu_status", "0"},
    {"misc_sd.mid", "21"}, {"misc_sd.pnm", "3H6CAB"}, {"misc_sd.prv", "1"},
};

// Calibration properties the rest of the phone turns on, by the request
// that hands the calibration to the driver.
const std::map<std::string, std::string> kResponderProperties = {
    {"ACC_START_STATIC_CALI", "persist.vendor.sensors_accel_calibrate"},
    {"LIGHT_SET_CALI", "persist.vendor.sensors_als_light_calibrate"},
    {"LIGHT_SET_ZERO_LUX_CALI", "persist.vendor.sensors_als_blackbox_calibrate"},
    {"SAR_CALIBRATE", "persist.vendor.sensors_sar_calibrate"},
    {"PROX_SET_THRESHOLD", "persist.vendor.sensors_p_three_calibrate"},
    {"MAG_READ_TEXT", "persist.vendor.sensors_mag_calibrate"},
};
// Phone milliseconds before a calibration property is written when no respond line set a delay.
// Respond divides by time_scale, so at scale 4 this fires after 50 ms of real time.
constexpr int kDefaultResponseMs = 200;

// Wall-clock seconds with a fractional part; used only to stamp trace entries.
double RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal. Empty text or trailing characters throw
// invalid_argument. A value too large for a signed 64-bit number is read again unsigned and
// wrapped, so 0xffffffffffffffff yields -1.
int64_t ParseInt(const std::string& text) {
  // strtoll only sets errno on failure, so it is cleared first; otherwise a leftover ERANGE would
  // send a good number down the unsigned path.
  errno = 0;
  char* end = nullptr;
  long long value = strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0) {
    // Allow unsigned 32-bit hex such as 0xfffffc18.
    unsigned long long u = strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') throw std::invalid_argument("not a number: " + text);
    value = static_cast<long long>(u);
  }
  return value;
}

// One scripted answer: either a quoted string kept as text, or a comma-separated list of integers.
struct Sample {
  std::vector<int64_t> ints;
  std::string text;
  bool is_text = false;
};

// A quoted token is kept verbatim. Otherwise "0,0,9807" becomes {0,0,9807}; an empty part such as
// in "1,,2" throws from ParseInt, and an empty token throws here.
Sample ParseSample(const std::string& token, bool quoted) {
  Sample s;
  if (quoted) {
    s.is_text = true;
    s.text = token;
    return s;
  }
  std::stringstream parts(token);
  std::string part;
  while (std::getline(parts, part, ',')) s.ints.push_back(ParseInt(part));
  if (s.ints.empty()) throw std::invalid_argument("empty sample");
  return s;
}

// Splits a scenario line into words; "double quoted" words keep blanks and
// understand \n, \t, \" and \\.
std::vector<std::pair<std::string, bool>> Tokenize(const std::string& line) {
  // Each word carries a flag saying whether it was quoted, which lets callers tell a literal
  // "none" from the keyword none.
  std::vector<std::pair<std::string, bool>> words;
  size_t i = 0;
  while (i < line.size()) {
    if (isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
    // A # starts a comment only outside quotes; inside a quoted word it is kept.
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') { closed = true; break; }
        if (c == '\\' && i < line.size()) {
          char n = line[i++];
          word += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
          word += c;
        }
      }
      if (!closed) throw std::invalid_argument("unterminated quote");
      words.emplace_back(word, true);
    } else {
      while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
      words.emplace_back(word, false);
    }
  }
  return words;
}

// Joins the numbers with commas for trace text, e.g. {12,-8,30} gives "12,-8,30"; a count of zero
// gives an empty string.
std::string Words(const int32_t* words, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += std::to_string(words[i]);
  }
  return out;
}

// Text samples pass through. Numeric samples become their first three values as unsigned 32-bit
// hex, with missing values as 0: {0,0,9807} gives "0 0 264f" and -100 gives ffffff9c. The result
// is cut to fit kSensorTextBytes.
std::string HexText(const Sample& s) {
  if (s.is_text) return s.text;
  char text[kSensorTextBytes];
  snprintf(text, sizeof text, "%x %x %x", static_cast<uint32_t>(s.ints.size() > 0 ? s.ints[0] : 0),
           static_cast<uint32_t>(s.ints.size() > 1 ? s.ints[1] : 0),
           static_cast<uint32_t>(s.ints.size() > 2 ? s.ints[2] : 0));
  return text;
}

}  // namespace

// All members from mu downward are read and written only with mu held, both by the handler
// callbacks and by the responder thread.
struct DriverSet::Impl {
  // Root for the trace, drivers/state, drivers/boot_mode, properties/ and emmc/ images.
  std::string state_dir;
  // Root of the umockdev testbed; Script's absent verb and SetBootMode build paths under it.
  std::string testbed_dir;
  UMockdevTestbed* testbed = nullptr;
  // Kept so the destructor can unref each handler after its node is detached.
  std::vector<UMockdevIoctlBase*> handlers;  // one per node
  // Divides response delays only; it changes nothing about how requests are served.
  double time_scale = 1;

  // Mutable so the const State and Save can lock it.
  mutable std::mutex mu;
  // Holds only keys set since start or loaded from disk; Get falls back to kDefaultState, so
  // defaults are never saved.
  std::map<std::string, std::string> state;
  // Scripted answers per request name; sample_next holds the index of the next one to hand out.
  std::map<std::string, std::vector<Sample>> samples;
  std::map<std::string, size_t> sample_next;
  // The result and errno a request ends with in place of being served. Left at its defaults, a
  // failure returns -1 with errno 0 once.
  struct Failure {
    int result = -1;
    int error = 0;
    int remaining = 1;  // -1: always
    int after = 0;      // requests served before the failure starts
  };
  // Whether this request fails; counts it either way.
  static bool Fires(Failure& f) {
    // First the after count is spent on requests served normally, then remaining counts failures;
    // at 0 the failure is spent and -1 never runs out. With after 2 and times 1, requests 1 and 2
    // are served, 3 fails, and 4 onwards are served. With times 0 the after count is never spent.
    if (f.remaining == 0) return false;
    if (f.after > 0) {
      --f.after;
      return false;
    }
    if (f.remaining > 0) --f.remaining;
    return true;
  }
  // Keyed by request name, including "write"; a new fail line for a name replaces the old entry
  // and its counters.
  std::map<std::string, Failure> failures;
  // Keyed by property name or "all", as the respond verb gives it.
  std::map<std::string, int> respond_ms;  // property or "all" -> delay; -1 never

  // Pending property changes of the rest of the phone.
  std::thread responder;
  // Signalled when an entry is queued or stopping is set, so the responder rereads the queue.
  std::condition_variable wake;
  // Unordered; the responder scans the whole list for the earliest due time.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> pending;
  bool stopping = false;

  // ---- state helpers (mu held) ----
  std::string Get(const std::string& key) const {
    // Returns the stored value, else the default, else an empty string.
    auto it = state.find(key);
    if (it != state.end()) return it->second;
    auto def = kDefaultState.find(key);
    return def != kDefaultState.end() ? def->second : std::string();
  }
  // A missing or unparsable value reads as 0, so any counter or numeric key starts at 0 unless
  // kDefaultState gives it a value.
  int64_t GetInt(const std::string& key) const {
    std::string v = Get(key);
    if (v.empty()) return 0;
    try { return ParseInt(v); } catch (const std::invalid_argument&) { return 0; }
  }
  void Set(const std::string& key, const std::string& value) { state[key] = value; }
  void SetInt(const std::string& key, int64_t value) { state[key] = std::to_string(value); }
  // Counters start from the stored value or the default, so the first Count on a fresh key stores
  // "1".
  void Count(const std::string& key) { SetInt(key, GetInt(key) + 1); }

  // Without a scripted list the default from kDefaultSamples is used, or "0" for names that have
  // none, giving {0}. A list is handed out in order and then its last entry repeats: samples 1 2 3
  // yield 1, 2, 3, 3, 3. operator[] creates the index at 0 on first use.
  Sample NextSample(const std::string& name) {
    auto it = samples.find(name);
    if (it == samples.end() || it->second.empty()) {
      auto def = kDefaultSamples.find(name);
      return ParseSample(def != kDefaultSamples.end() ? def->second : "0", false);
    }
    size_t& next = sample_next[name];
    Sample s = it->second[std::min(next, it->second.size() - 1)];
    if (next + 1 < it->second.size()) ++next;
    return s;
  }

  // Always returns exactly count words. Missing parts are padded with 0, unparsable parts stay 0
  // and extra parts are ignored: "1,x,3" with count 6 gives {1,0,3,0,0,0}.
  std::vector<int32_t> WordsOf(const std::string& key, size_t count) const {
    std::vector<int32_t> words(count, 0);
    std::stringstream parts(Get(key));
    std::string part;
    for (size_t i = 0; i < count && std::getline(parts, part, ','); ++i) {
      try { words[i] = static_cast<int32_t>(ParseInt(part)); } catch (const std::invalid_argument&) {}
    }
    return words;
  }

  // Called with mu held after a request succeeds. Only requests listed in kResponderProperties
  // queue anything. The delay comes from a respond line for that property, else from "all", else
  // the default, and a negative delay means the property is never written.
  void Respond(const std::string& request) {
    auto it = kResponderProperties.find(request);
    if (it == kResponderProperties.end()) return;
    int ms = kDefaultResponseMs;
    if (auto own = respond_ms.find(it->second); own != respond_ms.end()) ms = own->second;
    else if (auto all = respond_ms.find("all"); all != respond_ms.end()) ms = all->second;
    if (ms < 0) return;
    // The phone delay is turned into real time; 200 ms at scale 2 becomes 100000 microseconds.
    auto due = std::chrono::steady_clock::now() +
               std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 / time_scale));
    pending.emplace_back(due, it->second);
    // Wakes the responder so it can choose a new earliest entry if this one is due sooner.
    wake.notify_all();
  }

  // Holds mu except while waiting, since the waits release it. Only a timeout writes properties:
  // every entry due by then gets "1" and is removed. A notify, whether for a new entry, for
  // stopping or a spurious wakeup, just starts the scan again, and a due time already past makes
  // wait_until time out at once.
  void ResponderLoop() {
    std::unique_lock<std::mutex> lock(mu);
    while (!stopping) {
      if (pending.empty()) {
        // Waits with no deadline until Respond queues an entry or the destructor sets stopping.
        wake.wait(lock);
        continue;
      }
      auto earliest = pending.begin();
      for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->first < earliest->first) earliest = it;
      auto due = earliest->first;  // the list may change while waiting
      if (wake.wait_until(lock, due) == std::cv_status::timeout) {
        auto now = std::chrono::steady_clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
          if (it->first <= now) {
            WriteProperty(it->second, "1");
            it = pending.erase(it);
          } else {
            ++it;
          }
        }
      }
    }
  }

  // Writes to a hidden temporary file and renames it over the property, so a reader sees either
  // the old file or the whole new value. mkdir on an existing directory simply fails, which is
  // ignored. If the temporary file cannot be opened, nothing is written.
  void WriteProperty(const std::string& key, const std::string& value) {
    std::string dir = state_dir + "/properties";
    mkdir(dir.c_str(), 0755);
    std::string tmp = dir + "/." + key + ".sim";
    FILE* f = fopen(tmp.c_str(), "we");
    if (f == nullptr) return;
    fwrite(value.data(), 1, value.size(), f);
    fclose(f);
    rename(tmp.c_str(), (dir + "/" + key).c_str());
  }

  // Stamps the entry with wall-clock time at the moment it is traced, not when the request
  // arrived.
  void Trace(TraceEntry& e) {
    e.time = RealNow();
    AppendTrace(state_dir, e);
  }

  void HandleIoctl(UMockdevIoctlClient* client);
  void HandleWrite(UMockdevIoctlClient* client);
  void Serve(const RequestInfo& request, UMockdevIoctlData* arg, TraceEntry& e,
             std::vector<UMockdevIoctlData*>& held);
  void ApplyLine(const std::string& line);
  void Load();
  void Save() const;
};

namespace {

// The caller's buffer behind the argument (a pointer), or null when the
// pointer is null or unreadable.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t length,
                           std::vector<UMockdevIoctlData*>& held) {
  // The argument record must be long enough to hold a pointer at offset; otherwise there is
  // nothing to follow.
  if (data == nullptr || static_cast<size_t>(data->data_len) < offset + sizeof(void*)) return nullptr;
  // The raw pointer value is checked first so that a null pointer, or a zero length, gives nullptr
  // without asking umockdev to read memory.
  uint64_t pointer = 0;
  memcpy(&pointer, data->data + offset, sizeof pointer);
  if (pointer == 0 || length == 0) return nullptr;
  GError* error = nullptr;
  // Reads length bytes of the client's memory at that pointer into a child record. Serve answers
  // the caller by writing into the child's data.
  UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, length, &error);
  if (child == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  // Children are collected in the caller's vector, and HandleIoctl clears it after completing the
  // request; no reference is taken here.
  held.push_back(child);
  return child;
}

// Thrown by Serve and its helpers to end a request with result -1 and this errno; HandleIoctl
// catches it.
struct Fault {
  int error;
};

// Reads the 4-byte int the argument points to; a null or unreadable pointer ends the request with
// EFAULT.
int32_t ReadWord(UMockdevIoctlData* arg, std::vector<UMockdevIoctlData*>& held) {
  UMockdevIoctlData* d = Resolve(arg, 0, 4, held);
  if (d == nullptr) throw Fault{EFAULT};
  int32_t w;
  memcpy(&w, d->data, 4);
  return w;
}

// Copies length bytes into the caller's buffer, which must be at least that long to resolve;
// otherwise the request ends with EFAULT.
void WriteBytes(UMockdevIoctlData* arg, const void* bytes, size_t length,
                std::vector<UMockdevIoctlData*>& held) {
  UMockdevIoctlData* d = Resolve(arg, 0, length, held);
  if (d == nullptr) throw Fault{EFAULT};
  memcpy(d->data, bytes, length);
}

// data is the Impl passed to g_signal_connect; returning TRUE tells umockdev the request was
// handled here.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  static_cast<DriverSet::Impl*>(data)->HandleIoctl(client);
  return TRUE;
}

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  static_cast<DriverSet::Impl*>(data)->HandleWrite(client);
  return TRUE;
}

// Completes every read with 0 bytes, so a read on any node returns end of file.
gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  umockdev_ioctl_client_complete(client, 0, 0);  // the nodes have nothing to read
  return TRUE;
}

}  // namespace

// The whole request runs under mu, so its state changes, failure counters and queued responses
// happen as one step against scenario edits and the responder.
void DriverSet::Impl::HandleIoctl(UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mu);
  std::string node = umockdev_ioctl_client_get_devnode(client);
  uint32_t code = static_cast<uint32_t>(umockdev_ioctl_client_get_request(client));
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const RequestInfo* request = FindRequest(code);
  TraceEntry e;
  e.node = node;
  e.code = code;
  std::vector<UMockdevIoctlData*> held;
  // An unknown code, or a known code sent to the wrong node, fails with ENOTTY and is traced under
  // its name or as hex, such as "0x1234". Scripted failures do not apply here.
  if (request == nullptr || node != request->node) {
    char name[32];
    snprintf(name, sizeof name, "0x%x", code);
    e.request = request ? request->name : name;
    e.result = -1;
    e.error = ENOTTY;
  } else {
    e.request = request->name;
    auto failure = failures.find(e.request);
    // A firing failure skips Serve entirely, so it changes no state and queues no response.
    if (failure != failures.end() && Fires(failure->second)) {
      e.result = failure->second.result;
      e.error = failure->second.error;
    } else {
      try {
        Serve(*request, arg, e, held);
        // A calibration response is queued only when the request did not end with a negative
        // result.
        if (e.result >= 0) Respond(e.request);
      } catch (const Fault& fault) {
        e.result = -1;
        e.error = fault.error;
      }
    }
  }
  // Trace first: once the request completes, the caller may read the trace.
  Trace(e);
  umockdev_ioctl_client_complete(client, e.result, e.error);
  held.clear();  // resolved buffers belong to the argument record
}

// Traces the written data as comma-separated hex words and reports the full byte count. A 6-byte
// write returns 6 but traces only one word, because trailing bytes short of a word are left out. A
// "write" failure applies to writes on every node.
void DriverSet::Impl::HandleWrite(UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mu);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  TraceEntry e;
  e.node = umockdev_ioctl_client_get_devnode(client);
  e.request = "write";
  int length = arg ? arg->data_len : 0;
  auto failure = failures.find("write");
  if (failure != failures.end() && Fires(failure->second)) {
    e.result = failure->second.result;
    e.error = failure->second.error;
  } else {
    std::string words;
    for (int i = 0; i + 4 <= length; i += 4) {
      uint32_t w;
      memcpy(&w, arg->data + i, 4);
      char hex[16];
      snprintf(hex, sizeof hex, "%s0x%x", i ? "," : "", w);
      words += hex;
    }
    e.in = words;
    e.result = length;
    // Only the IR node keeps what was written; writes to the other nodes are just traced.
    if (e.node == kIrtxNode) {
      Set("irtx.wave", words);
      SetInt("irtx.wave_bytes", length);
      Count("irtx.writes");
    }
  }
  Trace(e);
  umockdev_ioctl_client_complete(client, e.result, e.error);
}

// Dispatches by request name, and each branch reads its argument, writes its answer and sets the
// trace's in and out text. An unreadable argument or bad content throws Fault and leaves the rest
// of that branch undone.
void DriverSet::Impl::Serve(const RequestInfo& request, UMockdevIoctlData* arg, TraceEntry& e,
                            std::vector<UMockdevIoctlData*>& held) {
  const std::string name = request.name;
  // Stores the caller's word under key, e.g. PROX_SET_POWER with 1 stores "1" in
  // als_ps.prox_power.
  auto set_word = [&](const char* key) {
    int32_t w = ReadWord(arg, held);
    e.in = std::to_string(w);
    SetInt(key, w);
  };
  // Answers with the first value of the next sample, or 0 for a text sample.
  auto read_word = [&]() {
    Sample s = NextSample(name);
    int32_t w = static_cast<int32_t>(s.ints.empty() ? 0 : s.ints[0]);
    WriteBytes(arg, &w, 4, held);
    e.out = std::to_string(w);
  };
  // Writes every word, 4 bytes each, so the caller's buffer must hold words.size() ints.
  auto read_words = [&](const std::vector<int32_t>& words) {
    WriteBytes(arg, words.data(), words.size() * 4, held);
    e.out = Words(words.data(), static_cast<int>(words.size()));
  };
  // Always writes the whole kSensorTextBytes buffer, with the text cut short or padded with NULs.
  auto read_text = [&](const std::string& text) {
    char buffer[kSensorTextBytes] = {};
    snprintf(buffer, sizeof buffer, "%s", text.c_str());
    WriteBytes(arg, buffer, sizeof buffer, held);
    e.out = buffer;
  };
  // Answers exactly count words from the next sample, with missing values sent as 0.
  auto sample_words = [&](size_t count) {
    Sample s = NextSample(name);
    std::vector<int32_t> words(count, 0);
    for (size_t i = 0; i < count && i < s.ints.size(); ++i) words[i] = static_cast<int32_t>(s.ints[i]);
    read_words(words);
  };
  // Copies the sensor's static_x/y/z values into cali_x/y/z, which its GET_CALI request later
  // returns, and counts the start.
  auto take_static = [&](const std::string& sensor) {
    for (const char* axis : {"x", "y", "z"}) Set(sensor + ".cali_" + axis, Get(sensor + ".static_" + axis));
    Count(sensor + ".static_starts");
  };

  if (name == "PROX_SET_POWER") set_word("als_ps.prox_power");
  else if (name == "LIGHT_SET_POWER") set_word("als_ps.light_power");
  else if (name == "PROX_READ_RAW" || name == "LIGHT_READ_RAW" || name == "LIGHT_READ_LUX" ||
           name == "PROX_READ_STATE_OFFSET") read_word();
  else if (name == "PROX_START_NOCOVER_CALI") { set_word("als_ps.nocover_cali"); Count("als_ps.nocover_starts"); }
  else if (name == "LIGHT_GET_CALI") read_words({static_cast<int32_t>(GetInt("als_ps.light_cali"))});
  else if (name == "LIGHT_SET_CALI") set_word("als_ps.light_cali");
  else if (name == "LIGHT_SET_ZERO_LUX_CALI") set_word("als_ps.zero_lux_cali");
  else if (name == "FACTORY_FLAG_SET") set_word("als_ps.factory_flag");
  else if (name == "PROX_CLEAR_CALI") {
    // Takes no argument; it resets both thresholds and the flag that PROX_SET_THRESHOLD raises.
    SetInt("als_ps.threshold_3cm", 0);
    SetInt("als_ps.threshold_high", 0);
    SetInt("als_ps.threshold_set", 0);
  } else if (name == "PROX_SET_THRESHOLD") {
    // The argument is four ints; only slots 2 and 3 are kept, and all four are traced.
    UMockdevIoctlData* d = Resolve(arg, 0, 16, held);
    if (d == nullptr) throw Fault{EFAULT};
    int32_t slots[4];
    memcpy(slots, d->data, sizeof slots);
    e.in = Words(slots, 4);
    SetInt("als_ps.threshold_3cm", slots[2]);
    SetInt("als_ps.threshold_high", slots[3]);
    SetInt("als_ps.threshold_set", 1);
  } else if (name == "ACC_SET_POWER") set_word("gsensor.power");
  else if (name == "MAG_SET_POWER") set_word("msensor.power");
  else if (name == "GYRO_SET_POWER") set_word("gyroscope.power");
  else if (name == "SAR_SET_POWER") set_word("sar.power");
  else if (name == "ACC_READ_TEXT" || name == "MAG_READ_TEXT") read_text(HexText(NextSample(name)));
  else if (name == "ACC_GET_CALI") read_words({static_cast<int32_t>(GetInt("gsensor.cali_x")),
        static_cast<int32_t>(GetInt("gsensor.cali_y")), static_cast<int32_t>(GetInt("gsensor.cali_z"))});
  else if (name == "GYRO_GET_CALI") read_words({static_cast<int32_t>(GetInt("gyroscope.cali_x")),
        static_cast<int32_t>(GetInt("gyroscope.cali_y")), static_cast<int32_t>(GetInt("gyroscope.cali_z"))});
  else if (name == "ACC_START_STATIC_CALI") {
    // The request carries no size: the tool hands one word (1), the
    // calibration library a zeroed 128-byte text buffer that the driver
    // fills. Which of the two this phone's driver does is its state
    // "gsensor.start_reply": "word" (default) or "text".
    take_static("gsensor");
    if (Get("gsensor.start_reply") == "text") {
      Sample s;
      s.ints = {GetInt("gsensor.cali_x"), GetInt("gsensor.cali_y"), GetInt("gsensor.cali_z")};
      read_text(HexText(s));
    } else {
      // The word is read only to trace it; a null or unreadable pointer still ends the request
      // with EFAULT.
      e.in = std::to_string(ReadWord(arg, held));
    }
  } else if (name == "GYRO_START_STATIC_CALI") {
    // Unlike the accelerometer, the gyroscope always answers with the text reply.
    take_static("gyroscope");
    Sample s;
    s.ints = {GetInt("gyroscope.cali_x"), GetInt("gyroscope.cali_y"), GetInt("gyroscope.cali_z")};
    read_text(HexText(s));
  } else if (name == "GYRO_READ" || name == "SAR_READ") sample_words(3);
  else if (name == "SAR_GET_CALI") read_words(WordsOf("sar.cali", kSarCaliWords));
  else if (name == "SAR_CALIBRATE") {
    // Takes no argument: the calibration result set by scenario, or its default, becomes what
    // SAR_GET_CALI returns, padded or cut to kSarCaliWords.
    Set("sar.cali", Get("sar.cali_result"));
    Count("sar.calibrations");
  } else if (name == "SAR_REG_ACCESS") {
    // The caller's REGISTER_DATA is both read and, for a read action, written back.
    UMockdevIoctlData* d = Resolve(arg, 0, sizeof(REGISTER_DATA), held);
    if (d == nullptr) throw Fault{EFAULT};
    REGISTER_DATA reg;
    memcpy(&reg, d->data, sizeof reg);
    char in[96];
    snprintf(in, sizeof in, "action=%d address=%u reg_data=%u", reg.action, reg.address, reg.reg_data);
    e.in = in;
    std::string key = "sar.reg." + std::to_string(reg.address);
    if (reg.action == kRegisterRead) {
      std::string v = Get(key);
      // A register never written reads back as 0x100 plus its address, so address 5 gives 261;
      // once written, it returns the stored value.
      reg.reg_data = v.empty() ? 0x100 + reg.address : static_cast<uint32_t>(GetInt(key));
      memcpy(d->data, &reg, sizeof reg);
      e.out = "reg_data=" + std::to_string(reg.reg_data);
    } else if (reg.action == kRegisterWrite) {
      SetInt(key, reg.reg_data);
    } else {
      throw Fault{EINVAL};
    }
  } else if (name == "IRTX_IOC_GET_SOLUTION_TYPE") read_words({static_cast<int32_t>(GetInt("irtx.solution"))});
  else if (name == "IRTX_IOC_SET_CARRIER_FREQ") set_word("irtx.carrier");
  else if (name == "IRTX_IOC_SET_DUTY_CYCLE") {
    // The value is kept as hex text, so 50 is stored and traced as "0x32".
    int32_t w = ReadWord(arg, held);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%x", static_cast<uint32_t>(w));
    e.in = hex;
    Set("irtx.duty", hex);
  } else if (name == "MISC_SD_GET_CID") {
    // The request struct holds a pointer to the CID buffer, so it takes two resolves: the struct
    // first, then the buffer inside it.
    UMockdevIoctlData* d = Resolve(arg, 0, sizeof(MiscSdRequest), held);
    if (d == nullptr) throw Fault{EFAULT};
    MiscSdRequest req;
    memcpy(&req, d->data, sizeof req);
    char in[64];
    snprintf(in, sizeof in, "operation=%u bytes=%u", req.operation, req.byte_count);
    e.in = in;
    // Only the get-CID operation with room for at least kCidBytes is accepted; anything else is
    // EINVAL.
    if (req.operation != kMiscSdOpGetCid || req.byte_count < static_cast<uint32_t>(kCidBytes))
      throw Fault{EINVAL};
    UMockdevIoctlData* cid = Resolve(d, offsetof(MiscSdRequest, buffer), kCidBytes, held);
    if (cid == nullptr) throw Fault{EFAULT};
    uint8_t bytes[kCidBytes] = {};
    std::string pnm = Get("misc_sd.pnm");
    // The product name is padded with spaces or cut to exactly six characters before being placed.
    pnm.resize(6, ' ');
    bytes[3] = static_cast<uint8_t>(GetInt("misc_sd.mid"));
    // Character i of the name goes to byte pnm_at[i]; bytes not set here stay zero.
    const int pnm_at[6] = {0, 7, 6, 5, 4, 11};
    for (int i = 0; i < 6; ++i) bytes[pnm_at[i]] = static_cast<uint8_t>(pnm[i]);
    bytes[10] = static_cast<uint8_t>(GetInt("misc_sd.prv"));
    memcpy(cid->data, bytes, sizeof bytes);
    char out[40] = "";
    // Each byte becomes two hex digits, written one after another into out.
    for (int i = 0; i < kCidBytes; ++i) snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    e.out = out;
  } else if (name == "MMC_IOC_CMD") {
    // The command struct is copied out, and its data_ptr field is resolved separately in each
    // branch.
    UMockdevIoctlData* d = Resolve(arg, 0, sizeof(mmc_ioc_cmd), held);
    if (d == nullptr) throw Fault{EFAULT};
    mmc_ioc_cmd cmd;
    memcpy(&cmd, d->data, sizeof cmd);
    char in[160];
    snprintf(in, sizeof in, "write_flag=%d opcode=%u arg=%u flags=0x%x blksz=%u blocks=%u",
             cmd.write_flag, cmd.opcode, cmd.arg, cmd.flags, cmd.blksz, cmd.blocks);
    e.in = in;
    // Computed in 64 bits so that blksz times blocks cannot wrap before the size checks.
    uint64_t bytes = static_cast<uint64_t>(cmd.blksz) * cmd.blocks;
    // Only a read with this opcode and exactly kExtCsdBytes bytes gets the table; every other byte
    // of it is zero.
    if (!cmd.write_flag && cmd.opcode == kSendExtCsdOpcode && bytes == kExtCsdBytes) {
      UMockdevIoctlData* data = Resolve(d, offsetof(mmc_ioc_cmd, data_ptr), kExtCsdBytes, held);
      if (data == nullptr) throw Fault{EFAULT};
      uint8_t ext[kExtCsdBytes] = {};
      // Each state value is stored at a fixed byte; ffu_arg (4 bytes) and fw_rev (8 bytes) are
      // copied in host byte order.
      ext[192] = static_cast<uint8_t>(GetInt("emmc.ext_csd_rev"));
      ext[493] = static_cast<uint8_t>(GetInt("emmc.supported_modes"));
      ext[492] = static_cast<uint8_t>(GetInt("emmc.ffu_features"));
      ext[26] = static_cast<uint8_t>(GetInt("emmc.ffu_status"));
      uint32_t ffu_arg = static_cast<uint32_t>(GetInt("emmc.ffu_arg"));
      memcpy(ext + 487, &ffu_arg, 4);
      uint64_t revision = static_cast<uint64_t>(GetInt("emmc.fw_rev"));
      memcpy(ext + 254, &revision, 8);
      memcpy(data->data, ext, sizeof ext);
      e.out = "ext_csd";
    } else if (cmd.write_flag && cmd.opcode == FFU_DOWNLOAD_OPCODE) {
      // The size is checked before anything else, so an oversized download never touches state.
      if (bytes > MMC_IOC_MAX_BYTES) throw Fault{EINVAL};
      // A non-zero emmc.download_errno refuses every download with that errno; setting it to 5
      // makes each download fail with errno 5.
      if (int refusal = static_cast<int>(GetInt("emmc.download_errno"))) throw Fault{refusal};
      std::string image;
      if (bytes > 0) {
        UMockdevIoctlData* data = Resolve(d, offsetof(mmc_ioc_cmd, data_ptr), bytes, held);
        if (data == nullptr) throw Fault{EFAULT};
        image.assign(reinterpret_cast<const char*>(data->data), bytes);
      }
      // Images are numbered from 1 across runs because emmc.images is saved; the files are
      // image-1.bin, image-2.bin and so on, and a zero-byte download still writes an empty file.
      int64_t number = GetInt("emmc.images") + 1;
      SetInt("emmc.images", number);
      SetInt("emmc.last_image_bytes", static_cast<int64_t>(bytes));
      std::string dir = state_dir + "/emmc";
      mkdir(dir.c_str(), 0755);
      std::string path = dir + "/image-" + std::to_string(number) + ".bin";
      if (FILE* f = fopen(path.c_str(), "we")) {
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
      }
      Set("emmc.last_image", path);
      // When an install revision is set, a later EXT_CSD read reports it as the firmware revision.
      if (!Get("emmc.install_revision").empty()) Set("emmc.fw_rev", Get("emmc.install_revision"));
      e.out = "image bytes=" + std::to_string(bytes);
    } else {
      throw Fault{EINVAL};
    }
  }
}

// Handles the verbs set, samples, fail and respond, with mu held by Script. Any malformed line
// throws invalid_argument before it changes anything.
void DriverSet::Impl::ApplyLine(const std::string& line) {
  auto words = Tokenize(line);
  if (words.empty()) return;
  const std::string& verb = words[0].first;
  auto need = [&](size_t n) {
    if (words.size() < n) throw std::invalid_argument("too few words");
  };
  if (verb == "set") {
    need(3);
    std::string value = words[2].first;
    // Words after the key are joined with single spaces, so "set k a   b" stores "a b"; a quoted
    // word keeps its inner spacing.
    for (size_t i = 3; i < words.size(); ++i) value += " " + words[i].first;
    Set(words[1].first, value);
  } else if (verb == "samples") {
    need(3);
    if (!KnownRequestName(words[1].first)) throw std::invalid_argument("unknown request " + words[1].first);
    std::vector<Sample> list;
    // A new list replaces the old one and restarts at its first entry. Quoted words become text
    // samples.
    for (size_t i = 2; i < words.size(); ++i) list.push_back(ParseSample(words[i].first, words[i].second));
    samples[words[1].first] = list;
    sample_next[words[1].first] = 0;
  } else if (verb == "fail") {
    need(4);
    if (!KnownRequestName(words[1].first)) throw std::invalid_argument("unknown request " + words[1].first);
    Failure f;
    // The remaining words are keyword/value pairs plus the lone word always. For example "fail
    // GYRO_READ errno 5 after 2" gives result -1, errno 5, one failure after two served requests.
    // Because at least four words are required, always alone ("fail X always") is too short and
    // must come with a pair.
    for (size_t i = 2; i < words.size(); ++i) {
      const std::string& w = words[i].first;
      if (w == "always") { f.remaining = -1; continue; }
      if (i + 1 >= words.size()) throw std::invalid_argument("missing value after " + w);
      int64_t v = ParseInt(words[++i].first);
      if (w == "errno") f.error = static_cast<int>(v);
      else if (w == "result") f.result = static_cast<int>(v);
      else if (w == "times") f.remaining = static_cast<int>(v);
      else if (w == "after") f.after = static_cast<int>(v);
      else throw std::invalid_argument("unknown word " + w);
    }
    // Replacing the entry resets its counters.
    failures[words[1].first] = f;
  } else if (verb == "respond") {
    need(3);
    // The key is a property name or "all"; it is not checked against kResponderProperties.
    if (words[2].first == "never") respond_ms[words[1].first] = -1;
    else if (words[2].first == "after" && words.size() >= 4) respond_ms[words[1].first] = static_cast<int>(ParseInt(words[3].first));
    else throw std::invalid_argument("respond needs 'after <ms>' or 'never'");
  } else {
    throw std::invalid_argument("unknown verb " + verb);
  }
}

// Each line is split at its first '=', so values may contain '='. Lines without one are skipped,
// and a missing file leaves the state empty.
void DriverSet::Impl::Load() {
  std::ifstream in(state_dir + "/drivers/state");
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
  }
}

// Writes every stored key to a temporary file and renames it into place, so a reader sees either
// the old or the new file. Keys never set keep their defaults and are not written.
void DriverSet::Impl::Save() const {
  std::string dir = state_dir + "/drivers";
  mkdir(dir.c_str(), 0755);
  std::ofstream out(dir + "/state.tmp");
  for (const auto& [key, value] : state) out << key << "=" << value << "\n";
  out.close();
  rename((dir + "/state.tmp").c_str(), (dir + "/state").c_str());
}

// Sets up in this order: load saved state, create the testbed, create each node with its handler,
// restore any saved boot mode, and only then start the responder.
DriverSet::DriverSet(const std::string& state_dir, double time_scale) : impl_(new Impl) {
  impl_->state_dir = state_dir;
  impl_->time_scale = time_scale;
  impl_->Load();
  impl_->testbed = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  impl_->testbed_dir = root;
  g_free(root);
  for (const NodeInfo& node : kNodes) {
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), impl_.get());
    g_signal_connect(handler, "handle-write", G_CALLBACK(OnWrite), impl_.get());
    g_signal_connect(handler, "handle-read", G_CALLBACK(OnRead), impl_.get());
    impl_->handlers.push_back(handler);
    GError* error = nullptr;
    // If either step fails for a node, construction throws runtime_error naming that node's path
    // and umockdev's message.
    if (!umockdev_testbed_add_from_string(impl_->testbed, node.description, &error) ||
        !umockdev_testbed_attach_ioctl(impl_->testbed, node.path, handler, &error)) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error(std::string("cannot create ") + node.path + ": " + message);
    }
  }
  // A boot mode kept by an earlier run is written again into this new testbed.
  std::string boot = state_dir + "/drivers/boot_mode";
  std::ifstream mode(boot);
  if (mode) {
    std::string contents((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
    SetBootMode(&contents);
  }
  // Started last so that a throw earlier in the constructor never leaves a joinable std::thread
  // behind, which would terminate the program when destroyed.
  impl_->responder = std::thread([this] { impl_->ResponderLoop(); });
}

// Stops the responder first, dropping any responses not yet due. It then detaches the nodes so no
// new requests arrive, saves state under the lock, and finally releases the handlers and the
// testbed.
DriverSet::~DriverSet() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
    impl_->wake.notify_all();
  }
  impl_->responder.join();
  for (const NodeInfo& node : kNodes) umockdev_testbed_detach_ioctl(impl_->testbed, node.path, nullptr);
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->Save();
  }
  for (UMockdevIoctlBase* handler : impl_->handlers) g_object_unref(handler);
  g_object_unref(impl_->testbed);
}

// Lines are numbered from 1 for error messages. An error stops the script, but lines before it
// stay applied. boot_mode and absent change testbed files and run without mu; every other verb
// goes to ApplyLine under the lock.
void DriverSet::Script(const std::string& scenario) {
  std::stringstream lines(scenario);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    try {
      auto words = Tokenize(line);
      if (words.empty()) continue;
      if (words[0].first == "boot_mode") {
        if (words.size() != 2) throw std::invalid_argument("boot_mode needs one word");
        // An unquoted none removes the boot mode; a quoted "none" writes that literal text.
        if (words[1].first == "none" && !words[1].second) SetBootMode(nullptr);
        else SetBootMode(&words[1].first);
      } else if (words[0].first == "absent") {
        if (words.size() != 2) throw std::invalid_argument("absent needs a node");
        std::string path = impl_->testbed_dir + words[1].first;
        // The node must start with /dev/ and contain no "..". Removing the file from the testbed
        // makes later opens of it fail; for example, "absent /dev/sar" removes the SAR node.
        if (words[1].first.rfind("/dev/", 0) != 0 || words[1].first.find("..") != std::string::npos ||
            unlink(path.c_str()) != 0)
          throw std::invalid_argument("no such node " + words[1].first);
      } else {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->ApplyLine(line);
      }
    } catch (const std::invalid_argument& bad) {
      throw std::invalid_argument("scenario line " + std::to_string(number) + " \"" + line +
                                  "\": " + bad.what());
    }
  }
}

// Takes the lock and returns the stored value, the default or an empty string.
std::string DriverSet::State(const std::string& key) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->Get(key);
}

// A non-positive scale is stored as 1; only responses queued after the call use the new scale.
void DriverSet::SetTimeScale(double scale) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->time_scale = scale > 0 ? scale : 1;
}

// Writes the mode both to the testbed's sysfs file and to a kept copy, so the next DriverSet built
// on the same state directory restores it. A null pointer removes both files. Write errors are
// ignored.
void DriverSet::SetBootMode(const std::string* contents) {
  std::string dir = impl_->testbed_dir + "/sys/class/BOOT/BOOT/boot";
  std::string file = dir + "/boot_mode";
  std::string kept = impl_->state_dir + "/drivers/boot_mode";
  mkdir((impl_->state_dir + "/drivers").c_str(), 0755);
  if (contents == nullptr) {
    unlink(file.c_str());
    unlink(kept.c_str());
    return;
  }
  g_mkdir_with_parents(dir.c_str(), 0755);
  g_file_set_contents(file.c_str(), contents->data(), static_cast<gssize>(contents->size()), nullptr);
  g_file_set_contents(kept.c_str(), contents->data(), static_cast<gssize>(contents->size()), nullptr);
}

// The string lives as long as the DriverSet.
const std::string& DriverSet::testbed_dir() const { return impl_->testbed_dir; }

// Public save under the lock; it can run while requests are being served.
void DriverSet::Save() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Save();
}

}  // namespace sim
