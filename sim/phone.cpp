#include "sim/phone.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "drivers.h"
#include "log_entry.h"
#include "nvram_store.h"
#include "sim/trace_file.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr char kBootModePath[] = "/sys/class/BOOT/BOOT/boot/boot_mode";

double RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Spit(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Which(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string local = BuildDir() + "/bin/" + name;
  if (access(local.c_str(), X_OK) == 0) return local;
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// The phone's own preload first: its open() and close() see the program's
// calls before the device emulation does.
std::string PreloadLibraries() {
  return BuildDir() + "/lib/libphonepreload.so:libumockdev-preload.so.0";
}

}  // namespace

std::string BuildDir() {
  if (const char* dir = getenv("VENDOR_BUILD_DIR")) return dir;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  return fs::path(self).parent_path().parent_path().string();
}

struct Phone::Impl {
  std::string state_dir;
  bool owned = false;
  double time_scale = 1;
  double started = RealNow();
  std::unique_ptr<DriverSet> drivers;

  void Layout() {
    bool fresh = !fs::exists(state_dir + "/drivers");
    for (const char* dir : {"properties", "nvram", "nvram_backup", "drivers", "emmc",
                            "mnt/vendor/nvcfg/sensor", "mnt/vendor/nvdata/main",
                            "mnt/vendor/nvdata/custom", "vendor/bin", "vendor/lib64/hw"})
      fs::create_directories(state_dir + "/" + dir);
    if (fresh) Spit(state_dir + "/drivers/boot_mode", "0\n");  // normal boot
  }
};

Phone::Phone() : impl_(new Impl) {
  char pattern[] = "/tmp/phonesim.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a state directory");
  impl_->state_dir = pattern;
  impl_->owned = true;
  impl_->time_scale = 100;
  impl_->Layout();
  impl_->drivers = std::make_unique<DriverSet>(impl_->state_dir, impl_->time_scale);
}

Phone::Phone(const std::string& state_dir) : impl_(new Impl) {
  fs::create_directories(state_dir);
  impl_->state_dir = fs::canonical(state_dir).string();
  impl_->Layout();
  impl_->drivers = std::make_unique<DriverSet>(impl_->state_dir, impl_->time_scale);
}

Phone::~Phone() {
  impl_->drivers.reset();
  if (impl_->owned) {
    std::error_code ignored;
    fs::remove_all(impl_->state_dir, ignored);
  }
}

const std::string& Phone::state_dir() const { return impl_->state_dir; }

void Phone::SetTimeScale(double scale) {
  impl_->time_scale = scale > 0 ? scale : 1;
  impl_->drivers->SetTimeScale(impl_->time_scale);
}

Drivers& Phone::drivers() { return *impl_->drivers; }

std::vector<std::string> Phone::SandboxCommand(const std::vector<std::string>& argv) const {
  const std::string& s = impl_->state_dir;
  std::vector<std::string> cmd = {"bwrap", "--die-with-parent"};
  // The host's root, less what the phone has of its own.
  for (const auto& entry : fs::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    if (name == "mnt" || name == "vendor" || name == "proc" || name == "dev" || name == "tmp") continue;
    std::string path = "/" + name;
    if (entry.is_symlink()) {
      cmd.insert(cmd.end(), {"--symlink", fs::read_symlink(entry.path()).string(), path});
    } else if (entry.is_directory()) {
      cmd.insert(cmd.end(), {"--bind", path, path});
    }
  }
  cmd.insert(cmd.end(), {"--proc", "/proc", "--dev-bind", "/dev", "/dev", "--bind", "/tmp", "/tmp",
                         "--bind", s + "/mnt", "/mnt", "--bind", s + "/vendor", "/vendor"});
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) cmd.insert(cmd.end(), {"--chdir", cwd});
  std::string existing = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  char scale[32];
  snprintf(scale, sizeof scale, "%g", impl_->time_scale);
  cmd.insert(cmd.end(),
             {"--setenv", "PHONESIM_STATE", s, "--setenv", "PHONESIM_TIME_SCALE", scale, "--setenv",
              "UMOCKDEV_DIR", impl_->drivers->testbed_dir(), "--setenv", "ASAN_OPTIONS",
              "verify_asan_link_order=0" + (existing.empty() ? "" : ":" + existing), "--setenv",
              "LD_PRELOAD", PreloadLibraries(), "--"});
  for (size_t i = 0; i < argv.size(); ++i) cmd.push_back(i == 0 ? Which(argv[0]) : argv[i]);
  return cmd;
}

RunResult Phone::Run(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) throw std::invalid_argument("nothing to run");
  std::vector<std::string> cmd = SandboxCommand(argv);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (std::string& a : cmd) args.push_back(a.data());
  args.push_back(nullptr);
  // The environment is built before fork: the phone's own threads may hold
  // the allocator's lock, so the child only duplicates descriptors and execs.
  std::vector<std::string> extra = options.env;
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  for (std::string& e : extra) environment.push_back(e.data());
  environment.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execvpe(args[0], args.data(), environment.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  signal(SIGPIPE, SIG_IGN);
  int open_outputs = 2;
  while (open_outputs > 0 || in_fd >= 0) {
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_outputs;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n <= 0 || written == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Phone::GetProperty(const std::string& key) const {
  return Slurp(impl_->state_dir + "/properties/" + key);
}

bool Phone::HasProperty(const std::string& key) const {
  return fs::exists(impl_->state_dir + "/properties/" + key);
}

void Phone::SetProperty(const std::string& key, const std::string& value) {
  if (key.empty() || key[0] == '.' || key.find('/') != std::string::npos)
    throw std::invalid_argument("bad property name " + key);
  std::string path = impl_->state_dir + "/properties/" + key;
  Spit(path + ".set", value);
  fs::rename(path + ".set", path);
}

std::vector<uint8_t> Phone::ReadNvram(int lid) const {
  std::string bytes = Slurp(nvram_store::RecordPath(impl_->state_dir, lid));
  const nvram_store::Layout* layout = nvram_store::FindLayout(lid);
  if (layout == nullptr) throw std::invalid_argument("no NVRAM file " + std::to_string(lid));
  size_t size = static_cast<size_t>(layout->record_size * layout->record_count);
  if (bytes.size() < size) bytes.resize(size, '\0');
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void Phone::WriteNvram(int lid, const std::vector<uint8_t>& bytes) {
  if (nvram_store::FindLayout(lid) == nullptr)
    throw std::invalid_argument("no NVRAM file " + std::to_string(lid));
  Spit(nvram_store::RecordPath(impl_->state_dir, lid), std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Phone::ReadNvramBackup(int lid) const {
  std::string bytes = Slurp(impl_->state_dir + "/" + nvram_store::kBackupDirectory + "/" +
                            std::to_string(lid) + ".bin");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void Phone::AddNvramFault(const std::string& rule) {
  std::ofstream out(impl_->state_dir + "/" + nvram_store::kFaultsFile, std::ios::app);
  out << rule << "\n";
}

std::string Phone::HostPath(const std::string& phone_path) const {
  if (phone_path.find("..") != std::string::npos)
    throw std::invalid_argument("path leaves the phone: " + phone_path);
  for (const char* root : {"/mnt/", "/vendor/"})
    if (phone_path.rfind(root, 0) == 0) return impl_->state_dir + phone_path;
  throw std::invalid_argument("not a phone path: " + phone_path);
}

bool Phone::FileExists(const std::string& phone_path) const {
  return fs::exists(HostPath(phone_path));
}

std::string Phone::ReadFile(const std::string& phone_path) const {
  return Slurp(HostPath(phone_path));
}

void Phone::WriteFile(const std::string& phone_path, const std::string& contents) {
  Spit(HostPath(phone_path), contents);
}

void Phone::RemoveFile(const std::string& phone_path) {
  std::error_code ignored;
  fs::remove(HostPath(phone_path), ignored);
}

void Phone::SetBootMode(const std::optional<std::string>& contents) {
  impl_->drivers->SetBootMode(contents ? &*contents : nullptr);
}

std::vector<LogEntry> Phone::Log() const {
  std::string data = Slurp(impl_->state_dir + "/" + kLogFileName);
  std::vector<LogEntry> entries;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) break;
    std::string header = data.substr(at, end - at);
    double time = 0;
    int pid = 0, priority = 0;
    size_t tag_length = 0, message_length = 0;
    if (sscanf(header.c_str(), "E %lf %d %d %zu %zu", &time, &pid, &priority, &tag_length,
               &message_length) != 5)
      break;
    at = end + 1;
    if (at + tag_length + message_length + 1 > data.size()) break;
    LogEntry entry{time - impl_->started, pid, priority, data.substr(at, tag_length),
                   data.substr(at + tag_length, message_length)};
    entries.push_back(entry);
    at += tag_length + message_length + 1;
  }
  return entries;
}

std::vector<TraceEntry> Phone::TraceWithOpens(const std::string& node) const {
  std::vector<TraceEntry> entries;
  for (TraceEntry& e : ReadTrace(impl_->state_dir)) {
    if (!node.empty() && e.node != node) continue;
    e.time = (e.time - impl_->started) * impl_->time_scale;
    entries.push_back(e);
  }
  return entries;
}

std::vector<TraceEntry> Phone::Trace(const std::string& node) const {
  std::vector<TraceEntry> entries;
  for (TraceEntry& e : TraceWithOpens(node))
    if (e.request != "open" && e.request != "close") entries.push_back(e);
  return entries;
}

std::vector<TraceEntry> Phone::Trace() const { return Trace(""); }

void Phone::ClearLog() { fs::remove(impl_->state_dir + "/" + kLogFileName); }
void Phone::ClearTrace() { fs::remove(impl_->state_dir + "/" + kTraceFile); }

}  // namespace sim
