// Reading captures strictly, and the scenario a capture becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/capture.h"

namespace {

// Pid 4321 and program "calibrix" are what the reader is expected to return, and the last
// bad-capture case relies on 4321 to reject a second header from process 99.
const std::string kHeader = "phonecapture 1 4321 calibrix\n";

// Little-endian words as the recorder writes argument bytes: "<n> <hex>".
std::string WordBytes(std::initializer_list<int32_t> words) {
  // Each word is written low byte first, as in the recorder's argument bytes: WordBytes({100})
  // gives "4 64000000", and WordBytes({-7}) gives "4 f9ffffff".
  std::string hex;
  char byte[3];
  for (int32_t word : words)
    for (int i = 0; i < 4; ++i) {
      snprintf(byte, sizeof byte, "%02x", (static_cast<uint32_t>(word) >> (8 * i)) & 0xff);
      hex += byte;
    }
  return std::to_string(words.size() * 4) + " " + hex;
}

// Pads the text with zero bytes up to size, so TextBytes("3e8 0 1", 128) is 7 text bytes followed
// by 121 zeros, the length of the recorder's 128-byte text samples.
std::string TextBytes(const std::string& text, size_t size) {
  std::string hex;
  char byte[3];
  for (size_t i = 0; i < size; ++i) {
    snprintf(byte, sizeof byte, "%02x", i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    hex += byte;
  }
  return std::to_string(size) + " " + hex;
}

// Every record gets time 100, descriptor 3 and no pointed data, so a case only varies the node,
// number, result, errno and argument bytes.
std::string Ioctl(const char* node, const char* number, int result, int error, const std::string& in,
                  const std::string& out) {
  return std::string("100 ioctl ") + node + " 3 " + number + " " + std::to_string(result) + " " +
         std::to_string(error) + " in " + in + " out " + out + " data_in 0 - data_out 0 -\n";
}

TEST(CaptureReader, RefusesBadCapturesNamingTheLineAndTheReason) {
  const std::string open = "5 open /dev/als_ps 0 3 0\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "c: empty, not a capture"},
      {"5 open /dev/als_ps 0 3 0\n", "c:1: not a capture: no \"phonecapture\" header"},
      {"phonecapture 2 1 x\n", "c:1: format other than 1"},
      {kHeader + open + "6 close /dev/als_ps 3 0 0", "c:3: truncated: the last line has no end"},
      {kHeader + Ioctl("/dev/als_ps", "0x80048404", 0, 0, "0 -", "4 6400"), "c:2: out: 4 bytes announced, 2 given"},
      {kHeader + Ioctl("/dev/als_ps", "0x80048404", 0, 0, "0 -", "99999999 00"),
       "c:2: out 99999999 out of range 0..16383"},
      {kHeader + Ioctl("/dev/als_ps", "0x80048404", 0, 0, "0 -", "4 6400zz00"), "c:2: out: not hexadecimal"},
      {kHeader + Ioctl("/dev/als_ps", "0xdeadbeef", 0, 0, "0 -", "0 -"), "c:2: unknown request number 0xdeadbeef"},
      {kHeader + Ioctl("/dev/mem", "0x80048404", 0, 0, "0 -", "0 -"), "c:2: not a node the recorder watches: \"/dev/mem\""},
      {kHeader + "7 frobnicate x\n", "c:2: unknown record \"frobnicate\""},
      {kHeader + "7 pause nanosleep 0.1\n", "c:2: bad pause length \"0.1\""},
      {kHeader + "7 read /dev/als_ps 3 4 8 0 0 -\n", "c:2: more bytes moved than asked for"},
      {kHeader + "7 open /dev/als_ps 0 3 0 extra\n", "c:2: unexpected \"extra\" at the end"},
      {kHeader + "7 open /dev/als_ps  0 3 0\n", "c:2: empty flags (two blanks in a row)"},
      {kHeader + "7 open /dev/als_ps 0 3 99999\n", "c:2: errno 99999 out of range 0..4095"},
      {kHeader + "7 open /dev/als_ps - 3 0\n", "c:2: bad flags \"-\""},
      {kHeader + "7 open /dev/als_ps 0\t3 0\n", "c:2: control character"},
      {kHeader + "phonecapture 1 99 other\n", "c:2: a header of process 99 in the capture of 4321"},
  };
  // Every case must throw CaptureError with exactly the expected text; a capture that parses fails
  // the test as "accepted".
  for (const auto& c : cases) {
    // The trace shows the start of the capture, so a failing case can be told apart from the
    // others.
    SCOPED_TRACE(c.text.substr(0, 120));
    try {
      sim::ParseCapture(c.text, "c");
      ADD_FAILURE() << "accepted";
    } catch (const sim::CaptureError& error) {
      EXPECT_EQ(error.what(), c.error);
    }
  }
}

TEST(CaptureReader, ReadsWhatTheRecorderWrites) {
  const std::string text = kHeader + "100 open /dev/gsensor 524288 3 0\n" +
                           Ioctl("/dev/gsensor", "0x80048503", 0, 0, "0 -", TextBytes("3e8 0 1", 128)) +
                           "200 pause usleep 0.200000000\n" + "300 close /dev/gsensor 3 0 0\n";
  const sim::Capture capture = sim::ParseCapture(text, "c");
  EXPECT_EQ(capture.pid, 4321);
  EXPECT_EQ(capture.program, "calibrix");
  ASSERT_EQ(capture.records.size(), 4u);
  // The reader keeps all 128 announced bytes, trailing zeros included.
  EXPECT_EQ(capture.records[1].out.size(), 128u);
  const std::vector<sim::TraceEntry> trace = sim::CaptureAsTrace(capture);
  EXPECT_EQ(trace[1].request, "ACC_READ_TEXT");
  // In the trace the text sample loses its zero padding.
  EXPECT_EQ(trace[1].out, "3e8 0 1");
  EXPECT_EQ(trace[2].node, "pause");
  EXPECT_DOUBLE_EQ(trace[2].pause, 0.2);
  // Trace times are seconds from the first record: the close at 300 ns minus the open at 100 ns
  // gives 200e-9.
  EXPECT_DOUBLE_EQ(trace[3].time, 200e-9);
}

TEST(Replay, TurnsAnswersFailuresAndStateIntoAScenario) {
  const char* als = "/dev/als_ps";
  const char* sar = "/dev/sar";
  std::string text = kHeader;
  // A failed open of the boot-mode file becomes "boot_mode none", while a failed open of a driver
  // node becomes an "absent" line.
  text += "1 open /sys/class/BOOT/BOOT/boot/boot_mode 0 -1 2\n";
  text += "1 open /dev/msensor 0 -1 2\n";
  text += Ioctl(als, "0x80048404", 0, 0, "0 -", WordBytes({100}));
  // PROX_READ_RAW calls 2 and 3 fail alike, so they merge into "times 2 after 1"; "after" counts
  // the calls that came before, which gives "after 4" for the fifth.
  text += Ioctl(als, "0x80048404", -1, 5, "0 -", "0 -");   // 2nd call fails
  text += Ioctl(als, "0x80048404", -1, 5, "0 -", "0 -");   // and the 3rd, alike
  // Successful answers become the samples line in call order (100, then -7).
  text += Ioctl(als, "0x80048404", 0, 0, "0 -", WordBytes({-7}));
  text += Ioctl(als, "0x80048404", -1, 11, "0 -", "0 -");  // the 5th, otherwise
  text += Ioctl(als, "0x40048419", 0, 0, "0 -", WordBytes({777}));
  // The first value read is the one set; a later different value goes to the unplayable list, as
  // the simulated driver holds one.
  text += Ioctl(als, "0x40048419", 0, 0, "0 -", WordBytes({778}));  // changed by no request
  text += Ioctl(sar, "0x800c9103", 0, 0, "0 -", WordBytes({1, 2, 3, 4, 5, 6}));
  text += Ioctl(sar, "0x9104", 0, 0, "0 -", "0 -");
  text += Ioctl(sar, "0x800c9103", 0, 0, "0 -", WordBytes({9, 8, 7, 6, 5, 4}));
  // The answer of this register read (register 16, value 4660) becomes "set sar.reg.16 4660".
  text += Ioctl(sar, "0xc00c9105", 0, 0, WordBytes({1, 16, 0}), WordBytes({1, 16, 4660}));
  text += Ioctl(als, "0x8418", 3, 0, WordBytes({1}), "0 -");  // a result the simulated driver never gives
  text += Ioctl(als, "0x80048503", -1, 25, "0 -", "0 -");      // a gsensor request on the wrong node
  // Reads cannot be replayed, so this record appears only in the unplayable list.
  text += "9 read /dev/als_ps 3 4 4 0 4 01020304\n";
  const sim::Replay replay = sim::ReplayScenario({sim::ParseCapture(text, "c")});
  EXPECT_EQ(replay.scenario,
            "# made by phonesim replay from a capture\n"
            "boot_mode none\n"
            "absent /dev/msensor\n"
            "set als_ps.light_cali 777\n"
            "set sar.cali 1,2,3,4,5,6\n"
            "set sar.cali_result 9,8,7,6,5,4\n"
            "set sar.reg.16 4660\n"
            "samples PROX_READ_RAW 100 -7\n"
            "fail PROX_READ_RAW errno 5 times 2 after 1\n"
            "fail PROX_READ_RAW errno 11 after 4\n");
  // Each entry names the capture and the record's time in parentheses.
  EXPECT_EQ(replay.unplayable,
            (std::vector<std::string>{
                "c (100): als_ps.light_cali answered as 777, later as 778 (the simulated driver keeps one value)",
                "c (100): PROX_START_NOCOVER_CALI answered 3; the simulated driver answers 0",
                "c (100): request 0x80048503 on /dev/als_ps: unknown to the simulated phone's driver (it answers ENOTTY)",
                "c (9): read of /dev/als_ps (the simulated nodes have nothing to read)"}));
}

}  // namespace
