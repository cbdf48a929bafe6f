// logcat: the phone's log as its own logcat shows it, once (-d) or following
// new entries.
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "log_file.h"
#include "log_filter.h"
#include "log_lines.h"

namespace phone_commands {
namespace {

constexpr char kUsage[] = "usage: logcat [-d] [-c] [-s] [-v threadtime|brief|time] [TAG[:PRIORITY]...]\n";
constexpr int kFollowIntervalMs = 50;

struct Options {
  bool dump = false;
  bool clear = false;
  LogFormat format = LogFormat::kThreadTime;
  LogFilter filter;
};

int Refuse(const std::string& why) {
  fprintf(stderr, "logcat: %s\n%s", why.c_str(), kUsage);
  return 1;
}

// Options may be grouped ("-dv brief", "-vbrief"); filter expressions may
// share one argument, separated by blanks or commas, as a quoted filter
// typed after `adb shell` arrives.
bool Parse(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      for (size_t at = 1; at < arg.size(); ++at) {
        char option = arg[at];
        if (option == 'd') options->dump = true;
        else if (option == 'c') options->clear = true;
        else if (option == 's') options->filter.SilenceOthers();
        else if (option == 'v') {
          std::string name = at + 1 < arg.size() ? arg.substr(at + 1) : i + 1 < args.size() ? args[++i] : "";
          if (!LogFormatNamed(name, &options->format)) {
            *error = "unknown format \"" + name + "\"";
            return false;
          }
          break;
        } else {
          *error = std::string("unknown option -") + option;
          return false;
        }
      }
      continue;
    }
    size_t at = 0;
    while (at < arg.size()) {
      size_t end = arg.find_first_of(" \t,", at);
      if (end == std::string::npos) end = arg.size();
      std::string expression = arg.substr(at, end - at);
      if (!expression.empty() && !options->filter.Add(expression)) {
        *error = "invalid filter expression \"" + expression + "\"";
        return false;
      }
      at = end + 1;
    }
  }
  return true;
}

// Follows the log file across logcat -c from any process: a shorter file, or
// another first entry, means it was emptied and begins again.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  std::vector<log_file::Entry> NewEntries() {
    std::vector<log_file::Entry> entries;
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return entries;
    struct stat status;
    if (fstat(fd, &status) == 0) {
      size_t size = static_cast<size_t>(status.st_size);
      if (size < offset_ || (offset_ > 0 && FirstLine(fd) != first_line_)) offset_ = 0;
      std::string data = ReadAt(fd, offset_, size);
      if (offset_ == 0) first_line_ = data.substr(0, data.find('\n') + 1);
      offset_ += log_file::Parse(data, &entries);
    }
    close(fd);
    return entries;
  }

 private:
  static std::string ReadAt(int fd, size_t from, size_t to) {
    std::string data(to > from ? to - from : 0, '\0');
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(from + done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    data.resize(done);
    return data;
  }

  std::string FirstLine(int fd) const { return ReadAt(fd, 0, first_line_.size()); }

  const std::string path_;
  size_t offset_ = 0;
  std::string first_line_;  // the first entry's header, with its line end
};

}  // namespace

int Logcat(const std::string& state_dir, const std::vector<std::string>& args, const volatile sig_atomic_t* stop) {
  Options options;
  std::string error;
  if (!Parse(args, &options, &error)) return Refuse(error);
  if (state_dir.empty()) {
    fputs("logcat: no phone: its log is kept only on a simulated phone\n", stderr);
    return 1;
  }
  std::string path = state_dir + "/" + kLogFileName;
  if (options.clear) {
    if (log_file::Clear(path)) return 0;
    perror("logcat: cannot clear the log");
    return 1;
  }
  Reader reader(path);
  bool divided = false;
  for (;;) {
    std::string text;
    for (const log_file::Entry& entry : reader.NewEntries()) {
      if (!options.filter.Shows(entry.tag, entry.priority)) continue;
      // All entries are in the main buffer; logcat names it before the first.
      if (!divided) text += "--------- beginning of main\n";
      divided = true;
      text += LogLines(entry, options.format);
    }
    if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) return 1;
    if (options.dump || (stop != nullptr && *stop)) return 0;
    poll(nullptr, 0, kFollowIntervalMs);  // poll, not a sleep: the phone's preload traces sleeps
  }
}

}  // namespace phone_commands
