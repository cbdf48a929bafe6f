// Capture files of the phone-side recorder, read strictly (what they show
// as the simulated phone's trace: capture_trace.cpp).
#include "sim/capture.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>

#include "drivers/nodes.h"
#include "drivers/unknown_requests.h"

namespace sim {
namespace {

// Limits a capture is held to, a little above what the recorder writes.
constexpr size_t kMaxArgumentBytes = 16383;     // an ioctl number's size field
constexpr size_t kMaxDataBytes = 512 * 1024;    // an eMMC command's data, a read or write
// Each ioctl line can carry four hex payloads, two arguments and two data buffers, each written at
// two characters per byte, plus 1024 for the other fields: 2 * (2 * 524288 + 2 * 16383) + 1024 =
// 2163708 characters.
constexpr size_t kMaxLineBytes = 2 * (2 * kMaxDataBytes + 2 * kMaxArgumentBytes) + 1024;
// 256 MiB, that is 268435456 bytes, checked both while reading the file and again before parsing.
constexpr size_t kMaxFileBytes = 256u << 20;
// Path() accepts this file even though FindNode knows only driver nodes.
constexpr char kBootModePath[] = "/sys/class/BOOT/BOOT/boot/boot_mode";

// Splits on every single blank and keeps empty fields, so "a  b" gives "a", "", "b", a trailing
// blank gives a last empty field and an empty line gives one empty field; Word and End then reject
// these.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Walks one line's fields in order with the cursor next_; every rejection throws a CaptureError
// prefixed "name:number: ".
class LineReader {
 public:
  // Only a reference to `name` is kept, so the caller's string must outlive the reader.
  LineReader(const std::string& name, int number, std::vector<std::string> fields)
      : name_(name), number_(number), fields_(std::move(fields)) {}

  [[noreturn]] void Fail(const std::string& reason) const {
    throw CaptureError(name_ + ":" + std::to_string(number_) + ": " + reason);
  }

  bool AtEnd() const { return next_ == fields_.size(); }
  // Also catches the empty field left by a trailing blank.
  void End() const {
    if (!AtEnd()) Fail("unexpected \"" + Shown(fields_[next_]) + "\" at the end");
  }

  // Advances the cursor even when the word is then rejected.
  const std::string& Word(const char* what) {
    if (next_ >= fields_.size()) Fail("missing " + std::string(what));
    const std::string& word = fields_[next_++];
    if (word.empty()) Fail("empty " + std::string(what) + " (two blanks in a row)");
    return word;
  }

  // The expected word doubles as the label in Word's own "missing" or "empty" messages.
  void Expect(const char* word) {
    if (Word(word) != word) Fail("expected \"" + std::string(word) + "\", found \"" + Shown(fields_[next_ - 1]) + "\"");
  }

  // Accepts decimal with an optional leading minus, or "0x" followed by hex digits of either case;
  // a minus sign is never allowed after "0x". Words longer than 20 characters are refused before
  // conversion, and strtoll's ERANGE catches the rest, so hex above INT64_MAX fails. Example:
  // "0x1f" gives 31, and "-" alone fails because no digit follows.
  int64_t Number(const char* what, int64_t low, int64_t high) {
    const std::string& word = Word(what);
    const bool hex = word.size() > 2 && word[0] == '0' && word[1] == 'x';
    const char* digits = word.c_str() + (hex ? 2 : 0);
    const char* first = digits + (!hex && *digits == '-');
    bool ok = *first != '\0' && word.size() <= 20;
    for (const char* c = first; ok && *c; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      ok = hex ? isxdigit(u) != 0 : isdigit(u) != 0;
    }
    if (!ok) Fail("bad " + std::string(what) + " \"" + Shown(word) + "\"");
    errno = 0;
    long long value = strtoll(digits, nullptr, hex ? 16 : 10);
    if (errno != 0 || value < low || value > high)
      Fail(std::string(what) + " " + Shown(word) + " out of range " + std::to_string(low) + ".." + std::to_string(high));
    return value;
  }

  // "<n> <hex>" or "0 -": exactly n bytes, n at most `limit`.
  std::string Bytes(const char* what, size_t limit) {
    // The count is checked against `limit` before any hex is read, so an oversized payload fails
    // early.
    const int64_t count = Number(what, 0, static_cast<int64_t>(limit));
    const std::string& hex = Word(what);
    // A zero count must be written "-", since Word rejects an empty field.
    if (count == 0) {
      if (hex != "-") Fail(std::string(what) + ": 0 bytes, yet \"" + Shown(hex) + "\"");
      return "";
    }
    // The hex must be exactly twice the count; "3 0a0b0c" gives the bytes 0x0a, 0x0b, 0x0c.
    if (hex.size() != 2 * static_cast<size_t>(count))
      Fail(std::string(what) + ": " + std::to_string(count) + " bytes announced, " + std::to_string(hex.size() / 2) +
           " given");
    std::string bytes(static_cast<size_t>(count), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
      if (high < 0 || low < 0) Fail(std::string(what) + ": not hexadecimal");
      bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
  }

  // Only the boot-mode file or a node FindNode knows is accepted.
  std::string Path() {
    const std::string& path = Word("path");
    if (path != kBootModePath && FindNode(path) == nullptr)
      Fail("not a node the recorder watches: \"" + Shown(path) + "\"");
    return path;
  }

  // Bounded and printable, for messages.
  static std::string Shown(const std::string& text) {
    // Keeps the first 40 characters, turns non-printable ones into '?' and adds "..." when the
    // text was longer.
    std::string shown;
    for (char c : text.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    return text.size() > 40 ? shown + "..." : shown;
  }

 private:
  // Only lowercase digits are read, so payload hex in uppercase fails as "not hexadecimal",
  // although Number accepts uppercase.
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  const std::string& name_;
  int number_;
  std::vector<std::string> fields_;
  size_t next_ = 0;
};

// The 32-bit int range, used for flags, descriptors and ioctl results.
constexpr int64_t kIntMin = -2147483648LL;
constexpr int64_t kIntMax = 2147483647LL;
// The largest errno value a record may carry.
constexpr int64_t kMaxErrno = 4095;

// Reads "phonecapture <format> <pid> <program>". Only format 1 is read. The first line's header
// sets pid and program; any later header must name the same pid, and its program is not compared.
void ReadHeader(LineReader& line, Capture& capture, bool first) {
  line.Expect("phonecapture");
  if (line.Number("format", 0, kIntMax) != 1) line.Fail("format other than 1");
  int pid = static_cast<int>(line.Number("pid", 1, kIntMax));
  std::string program = line.Word("program");
  line.End();
  if (first) {
    capture.pid = pid;
    capture.program = program;
  } else if (pid != capture.pid) {
    line.Fail("a header of process " + std::to_string(pid) + " in the capture of " + std::to_string(capture.pid));
  }
}

// Every record starts with a time in nanoseconds and a kind, followed by that kind's fields in a
// fixed order; End() at the bottom rejects anything left over.
CaptureRecord ReadRecord(LineReader& line) {
  CaptureRecord record;
  record.nanoseconds = line.Number("time", 0, INT64_MAX);
  const std::string kind = line.Word("kind");
  if (kind == "open") {
    record.kind = CaptureRecord::kOpen;
    record.path = line.Path();
    record.flags = static_cast<int>(line.Number("flags", kIntMin, kIntMax));
    // A failed open carries -1, and the descriptor copies that result.
    record.result = line.Number("descriptor", -1, kIntMax);
    record.fd = static_cast<int>(record.result);
    record.error = static_cast<int>(line.Number("errno", 0, kMaxErrno));
  } else if (kind == "close") {
    record.kind = CaptureRecord::kClose;
    record.path = line.Path();
    record.fd = static_cast<int>(line.Number("descriptor", 0, kIntMax));
    // A close answers only 0 or -1.
    record.result = line.Number("result", -1, 0);
    record.error = static_cast<int>(line.Number("errno", 0, kMaxErrno));
  } else if (kind == "ioctl") {
    record.kind = CaptureRecord::kIoctl;
    record.path = line.Path();
    record.fd = static_cast<int>(line.Number("descriptor", 0, kIntMax));
    record.number = static_cast<uint32_t>(line.Number("request number", 0, 0xffffffffLL));
    // A number no driver of the phone knows is no request a deliverable sends.
    if (OwnerOf(record.number) == nullptr) line.Fail("unknown request number " + RequestNumberText(record.number));
    record.result = line.Number("result", kIntMin, kIntMax);
    record.error = static_cast<int>(line.Number("errno", 0, kMaxErrno));
    line.Expect("in");
    // The four payloads always come in this order, each behind its literal label.
    record.in = line.Bytes("in", kMaxArgumentBytes);
    line.Expect("out");
    record.out = line.Bytes("out", kMaxArgumentBytes);
    line.Expect("data_in");
    record.data_in = line.Bytes("data_in", kMaxDataBytes);
    line.Expect("data_out");
    record.data_out = line.Bytes("data_out", kMaxDataBytes);
  } else if (kind == "read" || kind == "write") {
    record.kind = kind == "read" ? CaptureRecord::kRead : CaptureRecord::kWrite;
    record.path = line.Path();
    record.fd = static_cast<int>(line.Number("descriptor", 0, kIntMax));
    record.count = line.Number("count", 0, INT64_MAX);
    record.result = line.Number("result", -1, INT64_MAX);
    record.error = static_cast<int>(line.Number("errno", 0, kMaxErrno));
    record.bytes = line.Bytes("bytes", kMaxDataBytes);
    // A failed call carries no bytes, and a call may carry fewer bytes than it moved but not more:
    // with count 8 and result 4, at most 4 bytes may follow.
    if (record.result > record.count) line.Fail("more bytes moved than asked for");
    if (static_cast<int64_t>(record.bytes.size()) > std::max<int64_t>(record.result, 0))
      line.Fail("more bytes given than moved");
  } else if (kind == "pause") {
    record.kind = CaptureRecord::kPause;
    // For a pause, `path` holds the sleeping call's name.
    record.path = line.Word("call");
    if (record.path != "nanosleep" && record.path != "clock_nanosleep" && record.path != "usleep" &&
        record.path != "sleep")
      line.Fail("unknown pause call \"" + LineReader::Shown(record.path) + "\"");
    const std::string& length = line.Word("length");
    size_t dot = length.find('.');
    // One to twelve digits, a dot, then exactly nine digits: "1.500000000" has its dot at 1 and a
    // size of 11.
    bool ok = dot != std::string::npos && dot > 0 && dot <= 12 && length.size() == dot + 10;
    for (size_t i = 0; ok && i < length.size(); ++i) ok = i == dot || isdigit(static_cast<unsigned char>(length[i]));
    if (!ok) line.Fail("bad pause length \"" + LineReader::Shown(length) + "\"");
    record.pause = strtod(length.c_str(), nullptr);
  } else {
    line.Fail("unknown record \"" + LineReader::Shown(kind) + "\"");
  }
  line.End();
  return record;
}

}  // namespace

// Splits the text on '\n'. Every line, the last one included, must end in a newline and stay under
// kMaxLineBytes. Tab and '\r' count as control characters and are refused. The first line must be
// a header; later header lines may appear between records.
Capture ParseCapture(const std::string& text, const std::string& name) {
  Capture capture;
  capture.name = name;
  if (text.size() > kMaxFileBytes) throw CaptureError(name + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    ++number;
    size_t end = text.find('\n', start);
    // A reader without fields serves only to prefix the message with the name and line number.
    if (end == std::string::npos) LineReader(name, number, {}).Fail("truncated: the last line has no end");
    if (end - start > kMaxLineBytes) LineReader(name, number, {}).Fail("line too long");
    std::string line = text.substr(start, end - start);
    start = end + 1;
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) LineReader(name, number, {}).Fail("control character");
    LineReader reader(name, number, Fields(line));
    // The trailing blank in the prefix matters: a bare "phonecapture" falls through to ReadRecord
    // and fails there.
    if (line.rfind("phonecapture ", 0) == 0) {
      ReadHeader(reader, capture, number == 1);
      continue;
    }
    if (number == 1) reader.Fail("not a capture: no \"phonecapture\" header");
    capture.records.push_back(ReadRecord(reader));
  }
  // Only reached for empty text, since any line either throws or counts.
  if (number == 0) throw CaptureError(name + ": empty, not a capture");
  return capture;
}

Capture ReadCapture(const std::string& path) {
  // Read in 64 KiB chunks so that an oversized file is refused before it is fully held in memory;
  // the loop condition still appends the last partial chunk through gcount.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CaptureError(path + ": cannot be read: " + strerror(errno));
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) throw CaptureError(path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  }
  return ParseCapture(text, path);
}

}  // namespace sim
