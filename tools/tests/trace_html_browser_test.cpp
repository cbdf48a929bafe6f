// phonesim trace --html, looked at in a real browser: headless Chromium
// loads the page of two runs on the simulated phone, takes a screenshot and
// hands back the document as it stands after the page's script ran.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace fs = std::filesystem;

namespace {

// A payload a page could mistake for markup: it would mark the page if it
// ever ran.
constexpr char kInjected[] = "<script>document.body.setAttribute('data-injected','1')</script>";

// The same jobs on both phones, the accelerometer answering that text; the
// second's proximity sensor answers 999 for its third sample, and its SAR
// calibration fails.
const std::string kTextSample = std::string("samples ACC_READ_TEXT \"") + kInjected + "\"\n";
const std::string kScenario = kTextSample + "samples PROX_READ_RAW 100 101 102\n";
const std::string kOtherScenario = kTextSample + "samples PROX_READ_RAW 100 101 999\nfail SAR_CALIBRATE errno 5\n";
const std::vector<std::vector<std::string>> kJobs = {
    {"calibrix", "-w", "measure", "-t", "g", "-c", "1"},
    {"calibrix", "-w", "measure", "-t", "p", "-c", "3"},
    {"calibrix", "-w", "calibration", "-t", "s"},
};

void RunJobs(sim::Phone& phone, const std::string& scenario) {
  phone.drivers().Script(scenario);
  for (const auto& job : kJobs) phone.Run(job);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The page's marks: <g class="mark ..." data-index="N">, as the browser
// holds them.
struct Mark {
  std::string classes;  // with a blank before and after each
  std::string index;
  bool Is(const std::string& name) const { return classes.find(" " + name + " ") != std::string::npos; }
};

std::vector<Mark> Marks(const std::string& section) {
  static const std::string kOpen = "<g class=\"", kIndex = "\" data-index=\"";
  std::vector<Mark> marks;
  for (size_t at = section.find(kOpen); at != std::string::npos; at = section.find(kOpen, at + 1)) {
    size_t start = at + kOpen.size(), end = section.find('"', start);
    if (end == std::string::npos) break;
    Mark mark{" " + section.substr(start, end - start) + " ", ""};
    if (!mark.Is("mark")) continue;
    if (section.compare(end, kIndex.size(), kIndex) == 0) {
      size_t digits = end + kIndex.size();
      mark.index = section.substr(digits, section.find('"', digits) - digits);
    }
    marks.push_back(mark);
  }
  return marks;
}

size_t CountMarks(const std::vector<Mark>& marks, const std::string& kind) {
  size_t count = 0;
  for (const Mark& mark : marks) count += mark.Is(kind);
  return count;
}

// data-index of the marks flagged as the first difference.
std::vector<std::string> MarkedIndexes(const std::vector<Mark>& marks) {
  std::vector<std::string> indexes;
  for (const Mark& mark : marks)
    if (mark.Is("differs")) indexes.push_back(mark.index);
  return indexes;
}

std::string FindInPath(const char* program) {
  const char* path = getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return folder + "/" + program;
  return "";
}

class TraceHtmlInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "trace_html_browser.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Chromium with its profile, cache and temporary files in the test's
  // directory; false when it failed or outlived its time.
  bool Chromium(const std::string& options, const std::string& page, const std::string& output) {
    std::string home = dir_ + "/home";
    fs::create_directories(home);
    std::string command = "cd '" + dir_ + "' && HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                          "/config' XDG_CACHE_HOME='" + home + "/cache' XDG_DATA_HOME='" + home + "/data' TMPDIR='" +
                          home + "' timeout 120 '" + chromium_ +
                          "' --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions "
                          "--user-data-dir='" + home + "/profile' " + options + " 'file://" + page + "' > '" +
                          output + "' 2>> '" + dir_ + "/chromium.log'";
    return system(command.c_str()) == 0;
  }

  std::string dir_;
  std::string chromium_ = FindInPath("chromium");
};

TEST_F(TraceHtmlInBrowser, MarksEveryEntryTheFirstDifferenceAndKeepsPayloadsText) {
  ASSERT_FALSE(chromium_.empty()) << "chromium is not installed; scripts/install-deps.sh installs it";
  sim::Phone phone, other;
  RunJobs(phone, kScenario);
  RunJobs(other, kOtherScenario);

  std::string page = dir_ + "/run.html";
  std::string command = "'" + sim::BuildDir() + "/bin/phonesim' --state '" + phone.state_dir() +
                        "' --fast trace --html '" + page + "' --compare '" + other.state_dir() + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;

  std::string dom_file = dir_ + "/dom.html";
  ASSERT_TRUE(Chromium("--dump-dom", page, dom_file)) << Read(dir_ + "/chromium.log");
  std::string dom = Read(dom_file);
  size_t split = dom.find("data-run=\"compare\"");
  ASSERT_NE(split, std::string::npos) << dom.substr(0, 2000);
  std::string above = dom.substr(0, split), below = dom.substr(split);

  // One mark per entry, pauses among them; failures in red.
  std::vector<sim::TraceEntry> ours = phone.TraceWithOpens(), theirs = other.TraceWithOpens();
  std::vector<Mark> marks_above = Marks(above), marks_below = Marks(below);
  EXPECT_EQ(marks_above.size(), ours.size());
  EXPECT_EQ(marks_below.size(), theirs.size());
  size_t pauses = 0, failures = 0;
  for (const sim::TraceEntry& e : theirs) {
    pauses += e.node == "pause";
    failures += e.node != "pause" && (e.result < 0 || e.error != 0);
  }
  EXPECT_GT(pauses, 0u);
  EXPECT_EQ(CountMarks(marks_below, "pause"), pauses);
  EXPECT_EQ(failures, 1u) << "the SAR calibration";
  EXPECT_EQ(CountMarks(marks_below, "fail"), failures);

  // The property the rest of the phone turned on after the SAR calibration.
  std::vector<sim::TraceEntry> changes = phone.Trace("property");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].request, "persist.vendor.sensors_sar_calibrate");
  EXPECT_EQ(Count(above, "<g class=\"property\"><title>"), 1u);
  EXPECT_NE(above.find("persist.vendor.sensors_sar_calibrate = 1</title>"), std::string::npos);
  for (const sim::TraceEntry& e : ours) EXPECT_NE(e.node, "property") << "not a request of the program's";

  // The third proximity sample, 102 against 999, in both runs.
  auto third_read = [](const std::vector<sim::TraceEntry>& entries) {
    int reads = 0;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].request == "PROX_READ_RAW" && ++reads == 3) return std::to_string(i);
    return std::string("none");
  };
  EXPECT_EQ(MarkedIndexes(marks_above), std::vector<std::string>{third_read(ours)});
  EXPECT_EQ(MarkedIndexes(marks_below), std::vector<std::string>{third_read(theirs)});
  EXPECT_NE(dom.find("data-field=\"out\""), std::string::npos);

  // The text payload reached the page as text, and never ran.
  EXPECT_EQ(Count(dom, "<script"), 1u) << "only the page's own";
  EXPECT_EQ(dom.find("data-injected=\""), std::string::npos);
  std::string shown;
  for (char c : std::string(kInjected)) shown += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  EXPECT_NE(dom.find(shown), std::string::npos);

  std::string screenshot = dir_ + "/run.png";
  ASSERT_TRUE(Chromium("--screenshot='" + screenshot + "' --window-size=1600,1000 --hide-scrollbars", page,
                       dir_ + "/screenshot.log"))
      << Read(dir_ + "/chromium.log");
  std::string png = Read(screenshot);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// Log lines and trace entries share the phone's clock, so a log line is
// drawn after the pauses that came before it.
TEST(TraceHtmlClock, LogLinesAreOnTheTracesClock) {
  sim::Phone phone;
  phone.drivers().Script("samples PROX_READ_RAW 100");
  ASSERT_EQ(phone.Run({"calibrix", "-w", "measure", "-t", "p", "-c", "3"}).status, 0);
  std::vector<sim::TraceEntry> pauses = phone.Trace("pause");
  std::vector<sim::LogEntry> log = phone.Log();
  ASSERT_FALSE(pauses.empty());
  ASSERT_FALSE(log.empty());
  // The last line (the sensor switched off) follows the last pause.
  EXPECT_GE(log.back().time, pauses.back().time + pauses.back().pause * 0.9) << log.back().message;
}

}  // namespace
