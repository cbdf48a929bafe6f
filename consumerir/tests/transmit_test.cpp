// Transmission on the simulated "/dev/irtx", driven through the module as
// the framework drives it (the consumerir_send tool, or the probe where the
// tool cannot pass an argument).
#include <string>

#include "ir_phone.h"
#include "sim/timeline.h"

namespace {

// These are the Android log priorities as the simulated log stores them: 3 for debug lines and 6
// for error lines.
constexpr int kDebug = 3;
constexpr int kError = 6;

// Addresses differ between runs: ":0x<hex> - " becomes ":ADDR - ", also
// where "0x%p" doubles the prefix. Written out by hand: the sanitizer build
// warns inside <regex>.
std::string MaskAddresses(std::string text) {
  // Only lowercase hex digits count, since the masked values come from %p, which prints lowercase.
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // Every ":0x" is examined. The search resumes at at + 1, which is past the colon of the current
  // match even after it was shortened to ":ADDR". For example, ":0x0x7ffd10 - " skips the doubled
  // prefix, and "0x0x7ffd10" becomes "ADDR".
  for (size_t at = text.find(":0x"); at != std::string::npos; at = text.find(":0x", at + 1)) {
    size_t digits = at + 3;
    if (text.compare(digits, 2, "0x") == 0) digits += 2;
    size_t end = digits;
    while (end < text.size() && hex(text[end])) ++end;
    // Only a non-empty run of hex digits followed by " - " is replaced. A ":0x" elsewhere in a
    // line is left unchanged.
    if (end > digits && text.compare(end, 3, " - ") == 0) text.replace(at + 1, end - at - 1, "ADDR");
  }
  return text;
}

// This rebuilds the line check_prop_match logs for the log switch. value is what the read returned
// and result is the return value, for example ("", 0) when unset and ("1", 1) when on.
std::string SwitchLine(const std::string& value, int result) {
  return "check_prop_match prop:vendor.irtx.hal.log.enable, dest_value:1, value:" + value +
         ", ret" + std::to_string(result) + "\n";
}

class ConsumerirTransmit : public IrPhoneTest {
 protected:
  // Runs the consumerir_send tool. Its output is "transmit: <result>", followed on success by
  // "words: " and the record's words in hex.
  sim::RunResult Send(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"consumerir_send"};
    argv.insert(argv.end(), args.begin(), args.end());
    return phone_.Run(argv);
  }

  // "/dev/irtx" requests as "NAME in", in order.
  std::vector<std::string> DriverRequests() const { return sim::Timeline(phone_.Trace("/dev/irtx")); }

  // "1" is the only value that turns the switch on. Failure lines and debug dumps appear only with
  // it on.
  void SwitchOn() { phone_.SetProperty("vendor.irtx.hal.log.enable", "1"); }
  bool Logged(const std::string& message) const { return CountMessage(message) > 0; }
};

// At 38000 Hz, 100 us on becomes 12 bits and 50 us off becomes 6, so bit_ptr is 18. The data fits
// one word, and the length word 0x9e follows. Solution 0 sets all twelve on bits, giving 0xfff.
// Solution 1, with whole cycle 3 and duty cycle 1, sets every third bit, giving 0x249.
TEST_F(ConsumerirTransmit, SendsTheExampleRecordForBothSolutions) {
  const std::pair<const char*, const char*> cases[] = {{"0", "0xfff 0x9e"},
                                                       {"1", "0x249 0x9e"}};
  for (auto [solution, words] : cases) {
    SCOPED_TRACE(solution);
    phone_.ClearLog();
    phone_.ClearTrace();
    // The driver script sets the type that IRTX_IOC_GET_SOLUTION_TYPE reports for the next
    // transmission.
    phone_.drivers().Script(std::string("set irtx.solution ") + solution);
    sim::RunResult run = Send({"38000", "100", "50"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("transmit: 0\nwords: ") + words + "\n");
    // The expected order is the solution query, the carrier, the duty cycle, and then a single
    // write carrying the whole record. The record is the same in both cases except for its first
    // word.
    EXPECT_EQ(DriverRequests(),
              (std::vector<std::string>{"IRTX_IOC_GET_SOLUTION_TYPE",
                                        "IRTX_IOC_SET_CARRIER_FREQ 38000",
                                        "IRTX_IOC_SET_DUTY_CYCLE 0x10003",
                                        std::string("write ") + "0x" +
                                            (solution[0] == '0' ? "fff" : "249") + ",0x9e"}));
    // Only solution 1 logs its carrier settings. It also evaluates the switch once more, giving
    // six switch lines instead of five.
    std::vector<IrLogLine> solution_lines =
        solution[0] == '0'
            ? std::vector<IrLogLine>{{kDebug, "Use IRTX+PWM solution\n"}}
            : std::vector<IrLogLine>{{kDebug, "use PWM only solution, mode0, duty25\n"},
                                     {kDebug, SwitchLine("", 0)},
                                     {kDebug, "duty_cycle = 1\n"}};
    // These lines are common to both solutions. The period line and "U32 number" appear even with
    // the switch off.
    std::vector<IrLogLine> expected = {
        {kDebug, SwitchLine("", 0)},
        {kDebug, "use PWM only solution, mode0, duty25, period 228\n"},
        {kDebug, SwitchLine("", 0)},
        {kDebug, SwitchLine("", 0)},
        {kDebug, SwitchLine("", 0)},
        {kDebug, "U32 number=2\n"},
    };
    expected.insert(expected.end(), solution_lines.begin(), solution_lines.end());
    expected.insert(expected.end(), {
                                        {kDebug, "Converted len:2, int_ptr:0, bit_ptr:18\n"},
                                        {kDebug, "IRTX: Send to driver : Enter"},
                                        {kDebug, "IRTX: Send to driver : Exit"},
                                        {kDebug, SwitchLine("", 0)},
                                        {kDebug, "Done, Turn OFF IRTX\n"},
                                    });
    // The whole log is compared exactly, so an added, dropped or reordered line fails the case.
    EXPECT_EQ(ModuleLog(), expected);
  }
}

// In every row, frac equals period divided by 26. For example, 228 / 26 = 8.769231 at 38000 Hz.
// Whole_cycle is 3 for each table carrier.
TEST_F(ConsumerirTransmit, DerivedValuesOfTheTableCarriers) {
  struct Row {
    const char* carrier;
    const char* period;
    const char* cycle;
    const char* frac;
  };
  const Row rows[] = {
      {"30000", "289", "2.998847", "11.115385"}, {"33000", "263", "2.995737", "10.115385"},
      {"36000", "241", "2.996773", "9.269231"},  {"38000", "228", "3.000923", "8.769231"},
      {"40000", "217", "2.995392", "8.346154"},  {"56000", "155", "2.995392", "5.961538"},
  };
  SwitchOn();
  phone_.drivers().Script("set irtx.solution 1");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.carrier);
    phone_.ClearLog();
    phone_.ClearTrace();
    sim::RunResult run = Send({row.carrier, "1000", "500"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Index 1 is the carrier request, which comes right after the solution query.
    EXPECT_EQ(DriverRequests().at(1), std::string("IRTX_IOC_SET_CARRIER_FREQ ") + row.carrier);
    // With the switch on and solution 1, each derived line appears exactly once per transmission.
    // This includes both spellings of the cycle lines: the conversion's "Cycle"/"Whole_cycle" and
    // the carrier solution's "cycle"/"whole_cycle".
    for (const std::string& line :
         {std::string("use PWM only solution, mode0, duty25, period ") + row.period + "\n",
          std::string("Frac= ") + row.frac + "\n", std::string("Cycle= ") + row.cycle + "\n",
          std::string("Whole_cycle = 3\n"), std::string("cycle= ") + row.cycle + "\n",
          std::string("whole_cycle = 3\n"), std::string("duty_cycle = 1\n")})
      EXPECT_EQ(CountMessage(line), 1u) << line;
  }
}

// With no pattern arguments, the pattern is empty. No bits are packed, so the record is the length
// word alone, and its value is 0.
TEST_F(ConsumerirTransmit, EmptyPatternSendsOneZeroWord) {
  sim::RunResult run = Send({"38000"});
  EXPECT_EQ(run.out, "transmit: 0\nwords: 0x0\n");
  EXPECT_TRUE(Logged("U32 number=1\n"));
  EXPECT_TRUE(Logged("Converted len:1, int_ptr:0, bit_ptr:0\n"));
}

// Solution types other than 0 and 1 return -22 and exit with status 1. The attempt still ends with
// the error line, the generate-failure line and the turn-off line.
TEST_F(ConsumerirTransmit, UnknownSolutionTypesAreRefusedAfterClosingLines) {
  for (const char* solution : {"2", "-1"}) {
    SCOPED_TRACE(solution);
    phone_.ClearLog();
    phone_.ClearTrace();
    phone_.drivers().Script(std::string("set irtx.solution ") + solution);
    sim::RunResult run = Send({"38000", "100", "50"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "transmit: -22\n");
    std::vector<IrLogLine> log = ModuleLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<IrLogLine>(log.end() - 3, log.end()),
              (std::vector<IrLogLine>{{kError, std::string("Invalid solution type ") + solution + "\n"},
                                      {kError, ">>> Generate Signals Fail <<<\n"},
                                      {kDebug, "Done, Turn OFF IRTX\n"}}));
    // The three requests are the query, the carrier and the duty cycle. The refusal comes after
    // the driver is configured but before any write.
    EXPECT_EQ(DriverRequests().size(), 3u) << "nothing may be written";
  }
}

// Each scripted errno (25, 5 and 22) makes its request fail. None of them stops the write.
TEST_F(ConsumerirTransmit, FailingDriverSettingsDoNotStopTheTransmission) {
  SwitchOn();
  phone_.drivers().Script(
      "set irtx.solution 1\n"
      "fail IRTX_IOC_GET_SOLUTION_TYPE errno 25\n"
      "fail IRTX_IOC_SET_CARRIER_FREQ errno 5\n"
      "fail IRTX_IOC_SET_DUTY_CYCLE errno 22\n");
  sim::RunResult run = Send({"38000", "100", "50"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The failed query leaves the envelope solution.
  EXPECT_EQ(run.out, "transmit: 0\nwords: 0xfff 0x9e\n");
  // With the switch on, each failure is logged, and the two set-request lines carry the errno.
  EXPECT_TRUE(Logged("Ioctl fail, solution type is set to 0\n"));
  EXPECT_TRUE(Logged("IRTX_IOC_SET_CARRIER_FREQ 5\n"));
  EXPECT_TRUE(Logged("IRTX_IOC_SET_DUTY_CYCLE 22\n"));
}

// These are the same failures with the switch left unset. The record sent is unchanged, but the
// failure lines are not logged.
TEST_F(ConsumerirTransmit, FailureLinesNeedTheLogSwitch) {
  phone_.drivers().Script(
      "fail IRTX_IOC_GET_SOLUTION_TYPE errno 25\n"
      "fail IRTX_IOC_SET_CARRIER_FREQ errno 5\n");
  sim::RunResult run = Send({"38000", "100", "50"});
  EXPECT_EQ(run.out, "transmit: 0\nwords: 0xfff 0x9e\n");
  EXPECT_FALSE(Logged("Ioctl fail, solution type is set to 0\n"));
  EXPECT_FALSE(Logged("IRTX_IOC_SET_CARRIER_FREQ 5\n"));
}

// Only the exact value "1" turns the switch on. "10", "true" and " 1" fail the comparison, and an
// empty value returns its read length, 0.
TEST_F(ConsumerirTransmit, LogSwitchIsOnForOneOnly) {
  const std::pair<const char*, int> cases[] = {{"1", 1},    {"0", 0},    {"10", 0},
                                               {"true", 0}, {" 1", 0}, {"", 0}};
  for (auto [value, result] : cases) {
    SCOPED_TRACE(std::string("[") + value + "]");
    phone_.ClearLog();
    phone_.SetProperty("vendor.irtx.hal.log.enable", value);
    sim::RunResult run = Send({"38000", "100", "50"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Every transmission here evaluates the switch five times, whatever the value.
    EXPECT_EQ(CountMessage(SwitchLine(value, result)), 5u);
    // Both a conversion line and the word-dump header appear only when the switch is on.
    EXPECT_EQ(Logged("Frac= 8.769231\n"), result == 1);
    EXPECT_EQ(Logged("Converted Length : 2, data:\n"), result == 1);
  }
}

// 0, negative values and anything from 17333334 up return -22 before the device is opened. There
// is no switch evaluation and no driver request, only the carrier error line.
TEST_F(ConsumerirTransmit, CarriersOutsideTheTimingRangeAreRefusedUntouched) {
  for (const char* carrier : {"0", "-38000", "17333334", "2147483647"}) {
    SCOPED_TRACE(carrier);
    phone_.ClearLog();
    phone_.ClearTrace();
    sim::RunResult run = Send({carrier, "100", "50"});
    EXPECT_EQ(run.out, "transmit: -22\n");
    EXPECT_EQ(ModuleLog(), (std::vector<IrLogLine>{
                               {kDebug, std::string("[IRTX] carrier_freq error, carrier_freq=") +
                                            carrier + "\n"}}));
    EXPECT_TRUE(DriverRequests().empty());
  }
  // Carriers missing from the table are sent as they are.
  for (const char* carrier : {"45000", "17333333", "1"}) {
    SCOPED_TRACE(carrier);
    phone_.ClearTrace();
    sim::RunResult run = Send({carrier, "100", "50"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(DriverRequests().at(1), std::string("IRTX_IOC_SET_CARRIER_FREQ ") + carrier);
  }
}

// Above 17160000 Hz the carrier solution's duty cycle rounds to 0: every
// word would be 0. Such carriers are refused on that solution once the driver
// has named it, before it is given the carrier or anything to send; the
// envelope solution still sends them. A 1 us entry is 26 bits there.
TEST_F(ConsumerirTransmit, CarriersWithoutAnOnBitAreRefusedOnTheCarrierSolution) {
  // A 1 us entry is 26 bits at these carriers. Solution 0 sets all 26, giving 0x3ffffff. At
  // 17160000 Hz, solution 1 sets every other bit, giving 0x1555555. At 17160001 Hz, solution 1 is
  // refused.
  struct Case {
    const char* carrier;
    const char* solution;
    std::string out;
  } cases[] = {
      {"17160000", "0", "transmit: 0\nwords: 0x3ffffff 0x0 0x2\n"},
      {"17160000", "1", "transmit: 0\nwords: 0x1555555 0x0 0x2\n"},
      {"17160001", "0", "transmit: 0\nwords: 0x3ffffff 0x0 0x2\n"},
      {"17160001", "1", "transmit: -22\n"},
      {"17333333", "0", "transmit: 0\nwords: 0x3ffffff 0x0 0x2\n"},
      {"17333333", "1", "transmit: -22\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.carrier) + " Hz, solution " + c.solution);
    phone_.ClearLog();
    phone_.ClearTrace();
    phone_.drivers().Script(std::string("set irtx.solution ") + c.solution);
    sim::RunResult run = Send({c.carrier, "1", "1"});
    EXPECT_EQ(run.out, c.out);
    if (run.out == "transmit: -22\n") {
      EXPECT_EQ(ModuleLog(), (std::vector<IrLogLine>{
                                 {kDebug, SwitchLine("", 0)},
                                 {kDebug, std::string("[IRTX] carrier_freq error, carrier_freq=") + c.carrier + "\n"}}));
      EXPECT_EQ(DriverRequests(), std::vector<std::string>{"IRTX_IOC_GET_SOLUTION_TYPE"});
      // The open-level trace shows the node is opened, queried once and closed. No carrier, duty
      // or write request is made.
      EXPECT_EQ(sim::Timeline(phone_.TraceWithOpens("/dev/irtx")),
                (std::vector<std::string>{"open /dev/irtx", "IRTX_IOC_GET_SOLUTION_TYPE", "close /dev/irtx"}));
    } else {
      EXPECT_EQ(DriverRequests().at(1), std::string("IRTX_IOC_SET_CARRIER_FREQ ") + c.carrier);
    }
  }
}

// The entry at index 1 is -5, so it is named in the error line. The three configuration requests
// are still made, but nothing is written.
TEST_F(ConsumerirTransmit, NegativeEntriesAndLengthsAreRefused) {
  sim::RunResult run = Send({"38000", "100", "-5", "50"});
  EXPECT_EQ(run.out, "transmit: -22\n");
  std::vector<IrLogLine> log = ModuleLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<IrLogLine>(log.end() - 3, log.end()),
            (std::vector<IrLogLine>{{kError, "Invalid pattern[1]=-5\n"},
                                    {kError, ">>> Generate Signals Fail <<<\n"},
                                    {kDebug, "Done, Turn OFF IRTX\n"}}));
  EXPECT_EQ(DriverRequests().size(), 3u) << "nothing may be written";

  phone_.ClearLog();
  phone_.ClearTrace();
  // The send tool cannot pass a length, so the probe passes -1 with one zero entry. The buffer
  // size works out to -4 bytes, allocation fails with -12, and the attempt closes like other
  // refusals.
  run = phone_.Run({"consumerir_module_probe", "transmit", "38000", "-1"});
  EXPECT_EQ(run.out, "load 0\nopen transmitter 0\ntransmit -12\n");
  EXPECT_EQ(ModuleLog(), (std::vector<IrLogLine>{{kDebug, SwitchLine("", 0)},
                                                 {kError, "Cannot allocate pattern buffer(-4)\n"},
                                                 {kError, ">>> Generate Signals Fail <<<\n"},
                                                 {kDebug, "Done, Turn OFF IRTX\n"}}));
  EXPECT_EQ(DriverRequests().size(), 3u);
}

// Mode and duty are read on each transmission. A duty of "0" or unset falls back to 25, and a duty
// of 40 is only reported; the words stay 0x249 0x9e. In mode 1, the entries 4, 3 and 5 are bit
// counts: bits 0 and 3 are on, bits 4 to 6 are off, and bits 7 and 10 are on. This gives 0x489,
// with length word 0x69.
TEST_F(ConsumerirTransmit, ModeAndDutySettings) {
  phone_.drivers().Script("set irtx.solution 1");
  struct Case {
    const char* mode;
    const char* duty;
    const char* settings_line;
    size_t unsupported_lines;
    const char* out;
  };
  const Case cases[] = {
      // Mode 0 converts 100/50 us; "abc" and negative modes count as 0.
      {"abc", "0", "use PWM only solution, mode0, duty25, period 228\n", 0, "0x249 0x9e"},
      {"-3", "40", "use PWM only solution, mode0, duty40, period 228\n", 0, "0x249 0x9e"},
      // Other modes take entries as bit counts: 4 on, 3 off, 5 on bits.
      {"1", "", "use PWM only solution, mode1, duty25, period 228\n", 3, "0x489 0x69"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    phone_.ClearLog();
    phone_.SetProperty("vendor.irtx.hal.mode", c.mode);
    phone_.SetProperty("vendor.irtx.hal.duty", c.duty);
    // A nonzero unsupported_lines also selects the three-entry bit-count pattern.
    sim::RunResult run = c.unsupported_lines ? Send({"38000", "4", "3", "5"})
                                             : Send({"38000", "100", "50"});
    EXPECT_EQ(run.out, std::string("transmit: 0\nwords: ") + c.out + "\n");
    EXPECT_TRUE(Logged(c.settings_line));
    // "mode 1 is not supported" is logged once per entry, so three entries give three lines.
    EXPECT_EQ(CountMessage("mode 1 is not supported\n"), c.unsupported_lines);
  }
}

// When the node is absent, open fails with errno 2 and transmit returns -1. Unlike later failures,
// neither the generate-failure line nor the turn-off line is logged.
TEST_F(ConsumerirTransmit, MissingDriverNodeFailsWithoutClosingLines) {
  phone_.drivers().Script("absent /dev/irtx");
  sim::RunResult run = Send({"38000", "100", "50"});
  EXPECT_EQ(run.out, "transmit: -1\n");
  EXPECT_EQ(ModuleLog(), (std::vector<IrLogLine>{{kDebug, SwitchLine("", 0)},
                                                 {kError, "file open fail, errno=2\n"}}));
}

// In mode 1, eight entries of 40 bits plus 1 and 2 make 323 bits, as in "(323T)". That is ten full
// words plus 3 bits, so int_ptr is 10, bit_ptr is 3, and there are 12 words including the length
// word. The first 40 on bits fill 0xffffffff and 0xff. The 40 off bits span the rest of word 1 and
// the low half of word 2. The dumps show a group line of eight, then one line per leftover entry.
TEST_F(ConsumerirTransmit, DebugDumpsFollowTheSwitch) {
  SwitchOn();
  phone_.SetProperty("vendor.irtx.hal.mode", "1");
  sim::RunResult run = Send({"38000", "40", "40", "40", "40", "40", "40", "40", "40", "1", "2"});
  EXPECT_EQ(run.out,
            "transmit: 0\nwords: 0xffffffff 0xff 0xffff0000 0xffffff 0x0 0xffffffff 0xff "
            "0xffff0000 0xffffff 0x0 0x1 0xb10\n");
  // Addresses differ between runs.
  std::vector<IrLogLine> log = ModuleLog();
  // Both the pattern and wave group lines carry a buffer address, which masking replaces with
  // "ADDR".
  for (IrLogLine& line : log) line.message = MaskAddresses(line.message);
  const std::string on = SwitchLine("1", 1);
  EXPECT_EQ(log, (std::vector<IrLogLine>{
                     {kDebug, on},
                     {kDebug, "&pattern[0]:ADDR - 40, 40, 40, 40, 40, 40, 40, 40\n"},
                     {kDebug, "0x1, "},
                     {kDebug, "0x2, "},
                     {kDebug, "\n"},
                     {kDebug, "use PWM only solution, mode1, duty25, period 228\n"},
                     {kDebug, on},
                     {kDebug, "Frac= 8.769231\n"},
                     {kDebug, "Cycle= 3.000923\n"},
                     {kDebug, "Whole_cycle = 3\n"},
                     {kDebug, on},
                     {kDebug, "temp[0] - 40, 40, 40, 40, 40, 40, 40, 40\n"},
                     {kDebug, "1, "},
                     {kDebug, "2, "},
                     {kDebug, on},
                     {kDebug, "Transmit for (323T)2832 uS at 38000 Hz\n"},
                     {kDebug, "Pattern_len:10, pattern[]:\n"},
                     {kDebug, "U32 number=12\n"},
                     {kDebug, "Use IRTX+PWM solution\n"},
                     {kDebug, "Converted len:12, int_ptr:10, bit_ptr:3\n"},
                     {kDebug, "IRTX: Send to driver : Enter"},
                     {kDebug, "IRTX: Send to driver : Exit"},
                     {kDebug, on},
                     {kDebug, "Converted Length : 12, data:\n"},
                     {kDebug, "&wave_buffer[0]:ADDR - 0xffffffff, 0xff, 0xffff0000, 0xffffff, "
                              "0x0, 0xffffffff, 0xff, 0xffff0000\n"},
                     {kDebug, "0xffffff, "},
                     {kDebug, "0x0, "},
                     {kDebug, "0x1, "},
                     {kDebug, "0xb10, "},
                     {kDebug, "==\n"},
                     {kDebug, "Done, Turn OFF IRTX\n"},
                 }));
}

}  // namespace
