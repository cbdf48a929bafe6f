/*
 * Turns the text of the phone's log file back into Entry values. Each entry is a header line of
 * blank-separated decimal fields, including the tag and message lengths, followed by exactly that
 * many tag and message bytes and one closing newline. Parse walks the entries in order and uses
 * ParseHeader and Number to check each header. It stops at the first entry that is incomplete or
 * malformed and returns the bytes consumed, so a caller can resume from there once more data
 * arrives. Read feeds a whole file to Parse, and Clear empties the file.
 */
#include "log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace log_file {
namespace {

// A decimal number without sign that fits `max`; false otherwise.
bool Number(const std::string& text, uint64_t max, uint64_t* value) {
  // Nineteen digits always stay below 2^64, so the accumulation below cannot wrap; a twentieth
  // digit is refused before any arithmetic.
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result > max) return false;
  *value = result;
  return true;
}

struct Header {
  Entry entry;
  size_t tag_length = 0;
  size_t message_length = 0;
};

// "E <s>.<ns> <pid> [<tid>] <priority> <tag bytes> <message bytes> [<uid>]"
bool ParseHeader(const std::string& line, Header* header) {
  std::vector<std::string> words;
  size_t at = 0;
  // Splits at every single blank, so two blanks in a row yield an empty word, which Number then
  // refuses.
  while (at <= line.size()) {
    size_t blank = line.find(' ', at);
    if (blank == std::string::npos) blank = line.size();
    words.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  if (words.size() < 6 || words.size() > 8 || words[0] != "E") return false;
  // With six words there is no thread id, so the pid word is read again as the tid; with_tid
  // shifts each later field by one place.
  bool with_tid = words.size() >= 7;
  uint64_t uid = 0;
  if (words.size() == 8 && !Number(words[7], UINT32_MAX, &uid)) return false;
  size_t dot = words[1].find('.');
  std::string fraction = dot == std::string::npos ? std::string() : words[1].substr(dot + 1);
  // Pads on the right, so ".5" becomes "500000000", which is half a second.
  if (fraction.size() < 9) fraction.append(9 - fraction.size(), '0');  // a decimal fraction
  uint64_t seconds, nanoseconds, pid, tid, priority, tag_length, message_length;
  constexpr uint64_t kInt = 0x7fffffff;
  // Capping both lengths at SIZE_MAX / 4 keeps their sum in Parse from wrapping.
  if (dot == std::string::npos || !Number(words[1].substr(0, dot), INT64_MAX, &seconds) ||
      !Number(fraction, 999999999, &nanoseconds) || !Number(words[2], kInt, &pid) ||
      !Number(words[with_tid ? 3 : 2], kInt, &tid) || !Number(words[with_tid ? 4 : 3], kInt, &priority) ||
      !Number(words[with_tid ? 5 : 4], SIZE_MAX / 4, &tag_length) ||
      !Number(words[with_tid ? 6 : 5], SIZE_MAX / 4, &message_length))
    return false;
  header->entry.seconds = static_cast<int64_t>(seconds);
  header->entry.nanoseconds = static_cast<int32_t>(nanoseconds);
  header->entry.pid = static_cast<int>(pid);
  header->entry.tid = static_cast<int>(tid);
  header->entry.priority = static_cast<int>(priority);
  header->entry.uid = static_cast<uint32_t>(uid);
  header->tag_length = static_cast<size_t>(tag_length);
  header->message_length = static_cast<size_t>(message_length);
  return true;
}

}  // namespace

size_t Parse(const std::string& data, std::vector<Entry>* entries) {
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    Header header;
    // A header whose newline has not arrived yet ends the walk just as a malformed one does;
    // nothing from `at` onward is consumed.
    if (end == std::string::npos || !ParseHeader(data.substr(at, end - at), &header)) break;
    size_t body = end + 1;
    size_t length = header.tag_length + header.message_length;
    // The body must be followed by one more byte, and that byte must be a newline. For "E 1.0 1 1
    // 4 1 2\ntab\n" the body starts at 16 with length 3 and '\n' sits at 19, so `at` moves to 20.
    if (data.size() - body <= length || data[body + length] != '\n') break;
    header.entry.tag = data.substr(body, header.tag_length);
    header.entry.message = data.substr(body + header.tag_length, header.message_length);
    entries->push_back(std::move(header.entry));
    at = body + length + 1;
  }
  return at;
}

std::vector<Entry> Read(const std::string& path) {
  std::vector<Entry> entries;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return entries;
  std::string data;
  char chunk[65536];
  // Reads until end of file or a read error; Parse drops any trailing partial entry.
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) data.append(chunk, static_cast<size_t>(n));
  close(fd);
  Parse(data, &entries);
  return entries;
}

// A missing file counts as already empty; errno is consulted only when truncate failed.
bool Clear(const std::string& path) { return truncate(path.c_str(), 0) == 0 || errno == ENOENT; }

}  // namespace log_file
