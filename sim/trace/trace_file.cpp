/*
 * Keeps a trace as one tab-separated line of ten fields per entry, in a file under the state
 * directory, and reads it back. AppendTrace escapes the text fields and writes times with fixed
 * decimals; the readers split each line on tabs, unescape, and skip lines without exactly ten
 * fields. TraceEnd gives the file's size, which ForEachTraceEntry accepts as a byte offset, so a
 * caller can visit only the lines appended since.
 */
#include "sim/trace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "base/unique_fd.h"

namespace sim {

// Backslash is doubled as well, so a field holding a backslash then t reads back as those two
// characters, not a tab; an escaped field holds no tab or newline.
std::string EscapeField(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

namespace {

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash before any other character yields that character; a backslash at the very end is
    // kept.
    if (field[i] == '\\' && i + 1 < field.size()) {
      char next = field[++i];
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      out += field[i];
    }
  }
  return out;
}

// "%.<digits>f" of the C locale, whatever locale the process runs in.
std::string Fixed(double value, int digits) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits).ptr;
  return std::string(text, end);
}

double ParseFixed(const std::string& text) {
  double value = 0;
  // On failure from_chars leaves value alone, so an empty or malformed field reads as 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Empty fields are kept: n tabs always give n + 1 fields.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

bool AppendTrace(const std::string& state_dir, const TraceEntry& e) {
  // Field order must match ParseLine's indices; time keeps six decimals and pause nine.
  std::string line = Fixed(e.time, 6) + "\t" + std::to_string(e.pid) + "\t" + EscapeField(e.node) + "\t" +
                     EscapeField(e.request) + "\t" + std::to_string(e.code) + "\t" + EscapeField(e.in) + "\t" +
                     EscapeField(e.out) + "\t" + std::to_string(e.result) + "\t" + std::to_string(e.error) +
                     "\t" + Fixed(e.pause, 9) + "\n";
  UniqueFd fd(open((state_dir + "/" + kTraceFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return false;
  // One write: lines of several writers never interleave.
  bool whole = write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return close(fd.Release()) == 0 && whole;
}

namespace {

// Every field is set on success, so an entry reused across lines keeps nothing from earlier ones;
// numbers that fail to parse become 0.
bool ParseLine(const std::string& line, TraceEntry* entry) {
  std::vector<std::string> f = SplitTabs(line);
  if (f.size() != 10) return false;
  TraceEntry& e = *entry;
  e.time = ParseFixed(f[0]);
  e.pid = atoi(f[1].c_str());
  e.node = Unescape(f[2]);
  e.request = Unescape(f[3]);
  e.code = static_cast<uint32_t>(strtoul(f[4].c_str(), nullptr, 10));
  e.in = Unescape(f[5]);
  e.out = Unescape(f[6]);
  e.result = atoi(f[7].c_str());
  e.error = atoi(f[8].c_str());
  e.pause = ParseFixed(f[9]);
  return true;
}

}  // namespace

std::vector<TraceEntry> ReadTrace(const std::string& state_dir) {
  std::vector<TraceEntry> entries;
  ForEachTraceEntry(state_dir, 0, [&entries](const TraceEntry& e) { entries.push_back(e); });
  return entries;
}

std::vector<TraceEntry> ReadTraceFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return ParseTrace(text.str());
}

std::vector<TraceEntry> ParseTrace(const std::string& text) {
  std::vector<TraceEntry> entries;
  std::istringstream in(text);
  std::string line;
  TraceEntry e;
  while (std::getline(in, line))
    if (ParseLine(line, &e)) entries.push_back(e);
  return entries;
}

uint64_t TraceEnd(const std::string& state_dir) {
  struct stat status {};
  if (stat((state_dir + "/" + kTraceFile).c_str(), &status) != 0) return 0;
  return static_cast<uint64_t>(status.st_size);
}

void ForEachTraceEntry(const std::string& state_dir, uint64_t from,
                       const std::function<void(const TraceEntry&)>& visit) {
  std::ifstream in(state_dir + "/" + kTraceFile);
  if (!in) return;
  // An offset of 0 or past the end reads from the start; an offset inside a line yields a partial
  // first line, which is dropped unless it still splits into ten fields.
  if (from > 0 && from <= TraceEnd(state_dir)) in.seekg(static_cast<std::streamoff>(from));
  std::string line;
  TraceEntry e;
  while (std::getline(in, line))
    if (ParseLine(line, &e)) visit(e);
}

}  // namespace sim
