/*
 * Checks three parts of the trace viewer. FirstDifference walks two traces request by request,
 * skipping pauses and ignoring times, process ids and an open's descriptor, and names the first
 * differing field with its place in each trace. RenderTraceHtml must show every recorded string as
 * escaped text and cope with times that are not finite. LoadTraceView reads a trace file or a
 * capture, scales times by the given clock and keeps property changes apart from entries.
 */
#include "sim/trace_html.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "sim/capture.h"
#include "sim/trace_file.h"

namespace fs = std::filesystem;

namespace {

sim::TraceEntry Entry(const char* node, const char* request, const char* in = "", const char* out = "",
                      int result = 0, int error = 0) {
  sim::TraceEntry entry;
  entry.node = node;
  entry.request = request;
  entry.in = in;
  entry.out = out;
  entry.result = result;
  entry.error = error;
  return entry;
}

sim::TraceEntry Pause(double seconds) {
  sim::TraceEntry entry = Entry("pause", "nanosleep");
  entry.pause = seconds;
  return entry;
}

sim::TraceView View(std::vector<sim::TraceEntry> entries) {
  sim::TraceView view;
  view.entries = std::move(entries);
  return view;
}

// Request indices skip the pause: open 0, PROX_SET_POWER 1, PROX_READ_RAW 2, close 3, while entry
// indices run 0 to 4.
const std::vector<sim::TraceEntry> kRun = {
    Entry("/dev/als_ps", "open", "", "", 3),
    Entry("/dev/als_ps", "PROX_SET_POWER", "1"),
    Pause(0.1),
    Entry("/dev/als_ps", "PROX_READ_RAW", "", "100"),
    Entry("/dev/als_ps", "close"),
};

// kRun with entry `index` changed by `change`.
std::vector<sim::TraceEntry> Changed(size_t index, void (*change)(sim::TraceEntry&)) {
  std::vector<sim::TraceEntry> entries = kRun;
  change(entries[index]);
  return entries;
}

TEST(TraceHtml, FirstDifferenceIsTheFirstRequestThatDiffersInAnyField) {
  constexpr size_t kNone = sim::Difference::kNone;
  struct Case {
    const char* what;
    std::vector<sim::TraceEntry> other;
    // request counts only non-pause entries; run_entry and compare_entry index each side's
    // entries, kNone where that side has none.
    size_t request, run_entry, compare_entry;
    const char* field;
  };
  // A pause inserted at entry 1 moves the read to entry 4 of this trace, while it stays request 2
  // and entry 3 of kRun.
  std::vector<sim::TraceEntry> with_pause = kRun;
  with_pause.insert(with_pause.begin() + 1, Pause(0.2));
  with_pause[4].out = "101";
  // When the other trace holds only open and power, the first missing request is 2, entry 3 of
  // kRun since its pause is skipped, with field "missing".
  const Case cases[] = {
      {"node", Changed(1, [](sim::TraceEntry& e) { e.node = "/dev/sar"; }), 1, 1, 1, "node"},
      {"request", Changed(1, [](sim::TraceEntry& e) { e.request = "LIGHT_SET_POWER"; }), 1, 1, 1, "request"},
      {"number", Changed(3, [](sim::TraceEntry& e) { e.code = 7; }), 2, 3, 3, "code"},
      {"input", Changed(1, [](sim::TraceEntry& e) { e.in = "0"; }), 1, 1, 1, "in"},
      {"output", Changed(3, [](sim::TraceEntry& e) { e.out = "101"; }), 2, 3, 3, "out"},
      {"result", Changed(4, [](sim::TraceEntry& e) { e.result = -1; }), 3, 4, 4, "result"},
      {"errno", Changed(4, [](sim::TraceEntry& e) { e.error = 5; }), 3, 4, 4, "errno"},
      {"a failed open", Changed(0, [](sim::TraceEntry& e) { e.result = -1; }), 0, 0, 0, "result"},
      {"output before errno", Changed(3, [](sim::TraceEntry& e) {
         // With both out and errno changed, out is the field reported.
         e.out = "9";
         e.error = 5;
       }), 2, 3, 3, "out"},
      {"a pause earlier shifts only the entry", with_pause, 2, 3, 4, "out"},
      {"the other run ended", {kRun.begin(), kRun.begin() + 2}, 2, 3, kNone, "missing"},
      {"the other run went on", [] {
         auto longer = kRun;
         longer.push_back(Entry("/dev/sar", "open"));
         return longer;
       }(), 4, kNone, 5, "missing"},
  };
  for (const Case& c : cases) {
    std::optional<sim::Difference> d = sim::FirstDifference(View(kRun), View(c.other));
    ASSERT_TRUE(d.has_value()) << c.what;
    EXPECT_EQ(d->request, c.request) << c.what;
    EXPECT_EQ(d->run_entry, c.run_entry) << c.what;
    EXPECT_EQ(d->compare_entry, c.compare_entry) << c.what;
    EXPECT_EQ(d->field, c.field) << c.what;
  }

  // Pauses, times, processes and descriptors are not what a replay has to
  // reproduce.
  std::vector<sim::TraceEntry> same = kRun;
  // The open's descriptor 3 becoming 0 is no difference, though a result of -1 on an open is.
  same[0].result = 0;
  same.erase(same.begin() + 2);
  same.push_back(Pause(3));
  for (sim::TraceEntry& e : same) {
    e.time += 5;
    e.pid = 99;
  }
  EXPECT_FALSE(sim::FirstDifference(View(kRun), View(same)).has_value());
  // Neither side has a request, so a lone pause makes no difference.
  EXPECT_FALSE(sim::FirstDifference(View({}), View({Pause(1)})).has_value());
}

// Whatever a trace, a capture or a log holds stays text, and times no
// clock gives still draw.
TEST(TraceHtml, RecordedTextNeverBecomesMarkup) {
  sim::TraceView run;
  run.title = "<title>phone</title>";
  // Markup, quotes, a control byte, an invalid byte and a newline in recorded fields, with
  // infinite and huge pauses and NaN or huge times set below.
  run.entries = {Entry("</svg><script>alert(1)</script>", "<img src=x onerror=alert(2)>", "\x01<b>&\"'\xff\n",
                       "\xe2\x82\xac ok", -1, 5),
                 Pause(std::numeric_limits<double>::infinity()), Pause(1e300)};
  run.entries[0].time = std::nan("");
  run.entries[2].time = -1e300;
  run.properties = {{std::numeric_limits<double>::quiet_NaN(), "<p>key", "</g>"}};
  run.log = {sim::LogEntry{1e300, 1, 1, 6, "<tag>", "<script>alert(3)</script>\n"}};
  sim::TraceView other = View({Entry("/dev/als_ps", "<b>open</b>")});

  // 200 three-byte characters, 600 bytes, are more than a label shows, so the text is cut.
  std::string euros;
  for (int i = 0; i < 200; ++i) euros += "\xe2\x82\xac";
  other.entries.push_back(Entry("/dev/sar", euros.c_str()));  // a label cut short

  std::string page = sim::RenderTraceHtml(run, &other);
  EXPECT_NE(page.find("\xe2\x82\xac\xe2\x80\xa6<"), std::string::npos) << "whole characters, then the ellipsis";
  // Control and invalid bytes print as \x escapes, as the next check shows, so a lead byte left
  // without its tail would appear here as "\xe2".
  EXPECT_EQ(page.find("\\xe2"), std::string::npos) << "a character cut in two";
  for (const char* markup : {"<script>alert", "<img", "</svg><script>", "<b>", "<p>key", "<tag>", "<title>phone"})
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  // The control byte and the invalid byte become \x01 and \xff, and <, >, &, the double and the
  // single quote become entities.
  EXPECT_NE(page.find("\\x01&lt;b&gt;&amp;&quot;&#39;\\xff"), std::string::npos);
  EXPECT_NE(page.find("\xe2\x82\xac ok"), std::string::npos) << "UTF-8 text stays as it is";
  EXPECT_NE(page.find("&lt;/svg&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
  size_t scripts = 0;
  // Escaped text holds "&lt;script", so each literal "<script" found is one the page itself emits.
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++scripts;
  EXPECT_EQ(scripts, 1u) << "only the page's own";
}

class TraceViewFiles : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX of the pattern in place, hence pattern.data().
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "trace_html_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(TraceViewFiles, ATraceFileGivesItsEntriesAndPropertyChangesOnTheGivenClock) {
  sim::TraceEntry read = Entry("/dev/als_ps", "PROX_READ_RAW", "", "100");
  read.time = 10;
  sim::TraceEntry change = Entry(sim::kPropertyNode, "persist.vendor.sensors_sar_calibrate", "1");
  change.time = 10.5;
  sim::TraceEntry pause = Pause(0.1);
  pause.time = 11;
  for (const sim::TraceEntry& e : {read, change, pause}) ASSERT_TRUE(sim::AppendTrace(dir_, e));

  // The clock 100 multiplies times: 10 becomes 1000 and the property change at 10.5 becomes 1050;
  // that change goes to properties, leaving two entries.
  sim::TraceView view = sim::LoadTraceView(dir_ + "/" + sim::kTraceFile, 100);
  ASSERT_EQ(view.entries.size(), 2u);
  EXPECT_EQ(view.entries[0].out, "100");
  EXPECT_DOUBLE_EQ(view.entries[0].time, 1000);
  EXPECT_EQ(view.entries[1].node, "pause");
  ASSERT_EQ(view.properties.size(), 1u);
  EXPECT_EQ(view.properties[0].key, "persist.vendor.sensors_sar_calibrate");
  EXPECT_EQ(view.properties[0].value, "1");
  EXPECT_DOUBLE_EQ(view.properties[0].time, 1050);
}

TEST_F(TraceViewFiles, ACaptureIsReadAsACaptureAndABadOneRefused) {
  std::string path = dir_ + "/1.capture";
  std::ofstream(path) << "phonecapture 1 7 calibrix\n"
                         "5 ioctl /dev/als_ps 3 0x80048404 0 0 in 0 - out 4 64000000 data_in 0 - data_out 0 -\n"
                         "6 pause usleep 0.100000000\n";
  // The capture's request number comes back named PROX_READ_RAW and its four output bytes as
  // "100"; the usleep line becomes a pause.
  sim::TraceView view = sim::LoadTraceView(path, 100);
  ASSERT_EQ(view.entries.size(), 2u);
  EXPECT_EQ(view.entries[0].request, "PROX_READ_RAW");
  EXPECT_EQ(view.entries[0].out, "100");
  EXPECT_EQ(view.entries[1].node, "pause");

  // Opening the stream again truncates the file; an ioctl line that stops after its request number
  // must raise CaptureError rather than give an empty view.
  std::ofstream(path) << "phonecapture 1 7 calibrix\n5 ioctl /dev/als_ps 3 0x80048404\n";
  EXPECT_THROW(sim::LoadTraceView(path, 100), sim::CaptureError) << "not an empty trace file";
}

TEST_F(TraceViewFiles, ADirectoryThatIsNoPhoneIsRefusedAndLeftAlone) {
  // A directory holding no phone state is refused without anything written into it, and a missing
  // path is not created.
  EXPECT_THROW(sim::LoadTraceView(dir_, 1), std::invalid_argument);
  EXPECT_TRUE(fs::is_empty(dir_)) << "an empty directory must not become a phone";
  EXPECT_THROW(sim::LoadTraceView(dir_ + "/missing", 1), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

}  // namespace
