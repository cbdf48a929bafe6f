// logcat: the phone's log as its own logcat shows it, once (-d, -t) or
// following new entries, as text or as the platform's binary records (-B).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "commands.h"
#include "log_file.h"
#include "log_filter.h"
#include "log_lines.h"
#include "log_records.h"

namespace phone_commands {
namespace {

constexpr char kUsage[] =
    "usage: logcat [-d] [-c] [-s] [-B] [-b BUFFER] [-t COUNT] [-f FILE] [-v threadtime|brief|time] "
    "[TAG[:PRIORITY]...]\n";
constexpr int kFollowIntervalMs = 50;

// The platform's log buffers, by their log ids. Every entry of the phone's
// log is in main: programs on the phone log through liblog's main calls.
constexpr const char* kBuffers[] = {"main", "radio", "events", "system", "crash", "stats", "security", "kernel"};
constexpr uint32_t kMainBuffer = 0;

struct Options {
  bool dump = false;
  bool clear = false;
  bool binary = false;
  bool main_buffer = true;  // whether the buffers asked for include main
  bool buffer_given = false;
  size_t tail = 0;          // -t: only the last ones (0: all)
  std::string file;         // -f: written there instead of standard output
  LogFormat format = LogFormat::kThreadTime;
  LogFilter filter;
};

int Refuse(const std::string& why) {
  fprintf(stderr, "logcat: %s\n%s", why.c_str(), kUsage);
  return 1;
}

// -b NAME[,NAME...]: each a buffer's name, "all" or "default" (main, system
// and crash); several -b add up.
bool AddBuffers(const std::string& names, Options* options, std::string* error) {
  if (!options->buffer_given) options->main_buffer = false;
  options->buffer_given = true;
  size_t at = 0;
  while (at <= names.size()) {
    size_t end = names.find(',', at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at);
    bool known = name == "all" || name == "default";
    for (const char* buffer : kBuffers) known = known || name == buffer;
    if (!known) {
      *error = "unknown buffer \"" + name + "\"";
      return false;
    }
    if (name == "all" || name == "default" || name == "main") options->main_buffer = true;
    at = end + 1;
  }
  return true;
}

bool Count(const std::string& text, size_t* count) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *count = static_cast<size_t>(std::stoul(text));
  return *count > 0;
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
        else if (option == 'B') options->binary = true;
        else if (option == 'v' || option == 'b' || option == 't' || option == 'f') {
          std::string value = at + 1 < arg.size() ? arg.substr(at + 1) : i + 1 < args.size() ? args[++i] : "";
          if (option == 'v' && !LogFormatNamed(value, &options->format)) {
            *error = "unknown format \"" + value + "\"";
            return false;
          }
          if (option == 'b' && !AddBuffers(value, options, error)) return false;
          if (option == 't') {
            if (!Count(value, &options->tail)) {
              *error = "-t takes a count of entries, not \"" + value + "\"";
              return false;
            }
            options->dump = true;
          }
          if (option == 'f') options->file = value;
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
  FILE* out = stdout;
  if (!options.file.empty()) {
    int fd = open(options.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0640);
    out = fd < 0 ? nullptr : fdopen(fd, "a");
    if (out == nullptr) {
      fprintf(stderr, "logcat: cannot open output file %s: %s\n", options.file.c_str(), strerror(errno));
      if (fd >= 0) close(fd);
      return 1;
    }
  }
  Reader reader(path);
  bool divided = false;
  int status = 0;
  for (;;) {
    std::vector<log_file::Entry> entries = reader.NewEntries();
    if (!options.main_buffer) entries.clear();
    // The binary form is every record of the buffers as it is kept: no
    // filter, no divider.
    if (!options.binary)
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [&](const log_file::Entry& entry) {
                                     return !options.filter.Shows(entry.tag, entry.priority);
                                   }),
                    entries.end());
    if (options.tail > 0 && entries.size() > options.tail)
      entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(options.tail));
    std::string text;
    for (const log_file::Entry& entry : entries) {
      if (options.binary) {
        text += BinaryRecord(entry, kMainBuffer);
        continue;
      }
      // The buffer is named before its first entry.
      if (!divided) text += "--------- beginning of main\n";
      divided = true;
      text += LogLines(entry, options.format);
    }
    if (fwrite(text.data(), 1, text.size(), out) != text.size() || fflush(out) != 0) {
      status = 1;
      break;
    }
    if (options.dump || (stop != nullptr && *stop)) break;
    poll(nullptr, 0, kFollowIntervalMs);  // poll, not a sleep: the phone's preload traces sleeps
  }
  if (out != stdout && fclose(out) != 0) status = 1;
  return status;
}

}  // namespace phone_commands
