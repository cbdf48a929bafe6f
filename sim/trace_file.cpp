#include "sim/trace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace sim {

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
    if (field[i] == '\\' && i + 1 < field.size()) {
      char next = field[++i];
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      out += field[i];
    }
  }
  return out;
}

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

void AppendTrace(const std::string& state_dir, const TraceEntry& e) {
  char head[96];
  snprintf(head, sizeof head, "%.6f\t%d\t", e.time, e.pid);
  char tail[96];
  snprintf(tail, sizeof tail, "\t%d\t%d\t%.9f\n", e.result, e.error, e.pause);
  std::string line = head + EscapeField(e.node) + "\t" + EscapeField(e.request) + "\t" +
                     std::to_string(e.code) + "\t" + EscapeField(e.in) + "\t" +
                     EscapeField(e.out) + tail;
  int fd = open((state_dir + "/" + kTraceFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

std::vector<TraceEntry> ReadTrace(const std::string& state_dir) {
  std::vector<TraceEntry> entries;
  std::ifstream in(state_dir + "/" + kTraceFile);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 10) continue;
    TraceEntry e;
    e.time = strtod(f[0].c_str(), nullptr);
    e.pid = atoi(f[1].c_str());
    e.node = Unescape(f[2]);
    e.request = Unescape(f[3]);
    e.code = static_cast<uint32_t>(strtoul(f[4].c_str(), nullptr, 10));
    e.in = Unescape(f[5]);
    e.out = Unescape(f[6]);
    e.result = atoi(f[7].c_str());
    e.error = atoi(f[8].c_str());
    e.pause = strtod(f[9].c_str(), nullptr);
    entries.push_back(e);
  }
  return entries;
}

}  // namespace sim
