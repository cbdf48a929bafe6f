// The phone's shell commands' own logic, without a phone: how logcat prints
// an entry in each format, its filter expressions, and the log file reader
// they stand on.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "log_file.h"
#include "log_filter.h"
#include "log_lines.h"

namespace {

using phone_commands::LogFormat;

// 1700000000 is 2023-11-14 22:13:20 UTC; the zone is 5:30 ahead of it, so a
// time printed in UTC instead of local time shows.
class LocalTimeZone : public ::testing::Test {
 protected:
  // Sets TZ in this process only and restores it afterwards; tzset makes the local-time
  // conversions in this process use the new zone.
  void SetUp() override {
    const char* old = getenv("TZ");
    saved_ = old ? std::make_unique<std::string>(old) : nullptr;
    setenv("TZ", "IST-5:30", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::unique_ptr<std::string> saved_;
};

// Builds an entry at a fixed time for the formatting cases; uid stays 0, and only priority, tag,
// message and ids vary.
log_file::Entry At(int priority, const std::string& tag, const std::string& message, int pid = 1234,
                   int tid = 1240) {
  log_file::Entry entry;
  entry.seconds = 1700000000;
  entry.nanoseconds = 7999999;  // milliseconds are cut, not rounded: .007
  entry.pid = pid;
  entry.tid = tid;
  entry.priority = priority;
  entry.tag = tag;
  entry.message = message;
  return entry;
}

// 1700000000 plus 5:30 is 03:43:20 on 11-15 in local time, which every timed case below expects.
TEST_F(LocalTimeZone, LogLinesInEachFormat) {
  struct Case {
    const char* what;
    log_file::Entry entry;
    LogFormat format;
    std::string lines;
  };
  // Pids and tids are right-aligned in five columns and widen for larger numbers. Tags shorter
  // than 8 characters are padded, longer ones kept whole. Priorities 2 to 7 print as V D I W E F,
  // and any other value prints as ?.
  const Case cases[] = {
      {"threadtime", At(3, "calibrix", "plain"), LogFormat::kThreadTime,
       "11-15 03:43:20.007  1234  1240 D calibrix: plain\n"},
      {"short tag padded to 8", At(4, "ir", "x"), LogFormat::kThreadTime, "11-15 03:43:20.007  1234  1240 I ir      : x\n"},
      {"long tag kept whole", At(6, "ConsumerIrHal", "x"), LogFormat::kThreadTime,
       "11-15 03:43:20.007  1234  1240 E ConsumerIrHal: x\n"},
      {"wide ids", At(5, "t", "x", 123456, 7), LogFormat::kThreadTime, "11-15 03:43:20.007 123456     7 W t       : x\n"},
      {"one line per line, the last line end adds none", At(4, "sensor_cal", "two\nlines\n"),
       LogFormat::kThreadTime,
       "11-15 03:43:20.007  1234  1240 I sensor_cal: two\n11-15 03:43:20.007  1234  1240 I sensor_cal: lines\n"},
      {"empty lines kept", At(4, "t", "a\n\nb"), LogFormat::kBrief, "I/t       ( 1234): a\nI/t       ( 1234): \nI/t       ( 1234): b\n"},
      {"a line end alone is one empty line", At(4, "t", "\n"), LogFormat::kBrief, "I/t       ( 1234): \n"},
      {"an empty message prints nothing", At(4, "t", ""), LogFormat::kBrief, ""},
      {"brief", At(3, "calibrix", "plain", 42), LogFormat::kBrief, "D/calibrix(   42): plain\n"},
      {"brief, empty tag", At(6, "", "x"), LogFormat::kBrief, "E/        ( 1234): x\n"},
      {"time", At(3, "calibrix", "plain"), LogFormat::kTime, "11-15 03:43:20.007 D/calibrix( 1234): plain\n"},
      {"verbose", At(2, "t", "x"), LogFormat::kBrief, "V/t       ( 1234): x\n"},
      {"fatal", At(7, "t", "x"), LogFormat::kBrief, "F/t       ( 1234): x\n"},
      {"unknown priority", At(0, "t", "x"), LogFormat::kBrief, "?/t       ( 1234): x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(phone_commands::LogLines(c.entry, c.format), c.lines) << c.what;
}

TEST(LogFormats, KnownByName) {
  LogFormat format = LogFormat::kBrief;
  EXPECT_TRUE(phone_commands::LogFormatNamed("threadtime", &format));
  EXPECT_EQ(format, LogFormat::kThreadTime);
  EXPECT_TRUE(phone_commands::LogFormatNamed("time", &format));
  EXPECT_EQ(format, LogFormat::kTime);
  EXPECT_TRUE(phone_commands::LogFormatNamed("brief", &format));
  EXPECT_EQ(format, LogFormat::kBrief);
  EXPECT_FALSE(phone_commands::LogFormatNamed("long", &format));
  // A name that is not known returns false and leaves the format as the last successful lookup set
  // it.
  EXPECT_FALSE(phone_commands::LogFormatNamed("", &format));
  EXPECT_EQ(format, LogFormat::kBrief);
}

TEST(LogFilter, ShowsWhatTheExpressionsAskFor) {
  struct Case {
    std::vector<std::string> expressions;
    bool silence_others;
    const char* tag;
    int priority;
    bool shown;
  };
  // "*" alone and a tag alone get different defaults, D and V. A later rule for a tag replaces an
  // earlier one, and SilenceOthers hides other tags as *:S does.
  const Case cases[] = {
      {{}, false, "any", 2, true},                              // no rules: everything
      {{"calibrix:D", "*:S"}, false, "calibrix", 3, true},
      {{"calibrix:D", "*:S"}, false, "calibrix", 2, false},     // verbose is below D
      {{"calibrix:D", "*:S"}, false, "other", 7, false},
      {{"calibrix:d", "*:s"}, false, "other", 7, false},        // letters in either case
      {{"*:E"}, false, "other", 5, false},
      {{"*:E"}, false, "other", 6, true},
      {{"*"}, false, "other", 2, false},                        // "*" alone means D
      {{"*"}, false, "other", 3, true},
      {{"calibrix", "*:S"}, false, "calibrix", 2, true},        // a tag alone means V
      {{"calibrix:I", "calibrix:W"}, false, "calibrix", 4, false},  // the last rule wins
      {{"calibrix:W", "calibrix:I"}, false, "calibrix", 4, true},
      {{"calibrix:S"}, false, "calibrix", 7, false},
      {{"calibrix:I"}, true, "calibrix", 4, true},              // -s
      {{"calibrix:I"}, true, "other", 7, false},
      {{"Calibrix:I"}, true, "calibrix", 7, false},             // tags are case-sensitive
  };
  for (const Case& c : cases) {
    phone_commands::LogFilter filter;
    if (c.silence_others) filter.SilenceOthers();
    for (const std::string& expression : c.expressions) ASSERT_TRUE(filter.Add(expression)) << expression;
    EXPECT_EQ(filter.Shows(c.tag, c.priority), c.shown)
        << ::testing::PrintToString(c.expressions) << " " << c.tag << " " << c.priority;
  }
}

TEST(LogFilter, RefusesUnknownPriorities) {
  phone_commands::LogFilter filter;
  // Each refused expression leaves the filter unchanged, so with no rules everything still shows.
  for (const char* bad : {"calibrix:X", "calibrix:DD", "*:1"}) EXPECT_FALSE(filter.Add(bad)) << bad;
  EXPECT_TRUE(filter.Shows("calibrix", 2));
}

TEST(LogFile, ReadsEntriesWithAndWithoutThreadIds) {
  // The first and third headers have seven words and carry a thread id; the second has six, so its
  // tid is its pid. Lengths 3 and 5 split "taghello" into "tag" and "hello".
  const std::string data =
      "E 1700000000.000000001 10 11 4 3 5\ntaghello\n"
      "E 1700000001.5 20 3 0 2\n\n\n\n"  // written before thread ids were kept
      "E 1700000002.000000000 30 30 6 0 5\nx\ny\nz\n";
  std::vector<log_file::Entry> entries;
  EXPECT_EQ(log_file::Parse(data, &entries), data.size());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].seconds, 1700000000);
  EXPECT_EQ(entries[0].nanoseconds, 1);
  EXPECT_EQ(entries[0].pid, 10);
  EXPECT_EQ(entries[0].tid, 11);
  EXPECT_EQ(entries[0].priority, 4);
  EXPECT_EQ(entries[0].tag, "tag");
  EXPECT_EQ(entries[0].message, "hello");
  // ".5" is padded on the right to nine digits, giving 500000000.
  EXPECT_EQ(entries[1].nanoseconds, 500000000);
  EXPECT_EQ(entries[1].pid, 20);
  EXPECT_EQ(entries[1].tid, 20);
  EXPECT_EQ(entries[1].priority, 3);
  // Tag length 0 and message length 2 take the first two newlines, and the third closes the entry.
  EXPECT_EQ(entries[1].message, "\n\n");
  EXPECT_EQ(entries[2].tag, "");
  // The entry's closing newline is not part of its message.
  EXPECT_EQ(entries[2].message, "x\ny\nz");
}

TEST(LogFile, StopsBeforeAnIncompleteOrDamagedEntry) {
  // Tag length 1 and message length 2 split "tab" into "t" and "ab"; the whole entry is 20 bytes.
  const std::string whole = "E 1.0 1 1 4 1 2\ntab\n";
  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"header not ended", "E 2.0 1 1 4 1 2"},
      {"body not complete", "E 2.0 1 1 4 1 2\ntab"},
      {"body longer than said", "E 2.0 1 1 4 1 2\ntabc\n"},
      {"not a header", "garbage\n"},
      {"a number too large", "E 2.0 1 1 4 99999999999999999999 2\nta\n"},
      {"a negative length", "E 2.0 1 1 4 -1 2\nta\n"},
  };
  for (const auto& c : cases) {
    std::vector<log_file::Entry> entries;
    // Parse must stop right after the good entry, whatever follows: a header without its newline,
    // a short body, a byte other than a newline after the stated body, words that are not a
    // header, a 20-digit number, or a sign.
    EXPECT_EQ(log_file::Parse(whole + c.tail, &entries), whole.size()) << c.what;
    ASSERT_EQ(entries.size(), 1u) << c.what;
    EXPECT_EQ(entries[0].message, "ab") << c.what;
  }
}

}  // namespace
