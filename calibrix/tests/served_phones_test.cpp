// Sixteen phones served on one host at once, each measured and calibrated
// at the same time as the others, as on a multi-up station fixture: every
// phone's trace, log, properties, files and NVRAM show its own run only.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/served_testing.h"
#include "sim/testing.h"

namespace {

constexpr int kPhones = 16;

// What phone `n` is scripted to see: measure samples, crosstalk and the
// three-centimetre reading, none shared with another phone.
struct Readings {
  int base, crosstalk, at_3cm;
  explicit Readings(int n) : base(1000 * (n + 1)), crosstalk(60 + n), at_3cm(600 + 10 * n) {}  // crosstalk: 40 to 100
  bool Own(int value) const { return (value >= base && value < base + 10) || value == crosstalk || value == at_3cm; }
};

std::string Serial(int n) { return sim::Format("STATION%02d", n); }

void RunOnePhone(int n, const sim::ServedForTest& served) {
  const sim::ServedPhone& phone = served.phone();
  const Readings own(n);
  std::string samples = "samples PROX_READ_RAW";
  for (int i = 0; i < 10; ++i) samples += " " + std::to_string(own.base + i);
  phone.Script(samples);
  sim::Captured measure = sim::RunCaptured(phone, {"calibrix", "-w", "measure", "-t", "p", "-c", "5"});
  EXPECT_EQ(measure.status, 0) << measure.err;
  std::string expected;
  for (int i = 5; i < 10; ++i) expected += std::to_string(own.base + i) + "\n";  // after five warm-up reads
  EXPECT_EQ(measure.out, expected) << "phone " << n;

  phone.Script("samples PROX_READ_RAW " + std::to_string(own.crosstalk));
  EXPECT_EQ(sim::RunCaptured(phone, {"calibrix", "-w", "calibration", "-t", "p", "-m", "0cm"}).out, "pass \n");
  phone.Script("samples PROX_READ_RAW " + std::to_string(own.at_3cm));
  EXPECT_EQ(sim::RunCaptured(phone, {"calibrix", "-w", "calibration", "-t", "p", "-m", "3cm"}).out, "pass \n");
}

void CheckOnePhone(int n, const sim::ServedForTest& served) {
  const Readings own(n);
  sim::ServedStatus status = served.phone().Status();
  EXPECT_EQ(status.serial, Serial(n));
  auto view = sim::Phone::StateOnly(served.state_dir(), status.started, status.time_scale);
  EXPECT_EQ(view->GetProperty("vendor.station.slot"), std::to_string(n));
  EXPECT_EQ(view->GetProperty("ro.serialno"), Serial(n));
  int reads = 0;
  for (const sim::TraceEntry& entry : view->Trace("/dev/als_ps")) {
    if (entry.request != "PROX_READ_RAW") continue;
    ++reads;
    EXPECT_TRUE(own.Own(std::stoi(entry.out))) << "phone " << n << " read " << entry.out;
  }
  EXPECT_EQ(reads, 10 + 16 + 11);  // measure, crosstalk step, three-centimetre step
  std::set<int> pids;
  for (const sim::LogEntry& entry : view->Log()) pids.insert(entry.pid);
  EXPECT_EQ(pids.size(), 3u) << "phone " << n << ": log entries of other runs";
  bool crosstalk_logged = false;
  for (const sim::LogEntry& entry : view->Log())
    crosstalk_logged |= entry.message == "ct text to read = " + std::to_string(own.crosstalk) + "\n";
  EXPECT_TRUE(crosstalk_logged) << "phone " << n;
  EXPECT_EQ(view->ReadFile("/mnt/vendor/nvcfg/sensor/psensor_ct_tmp.txt"), std::to_string(own.crosstalk) + "\n");
  std::vector<int32_t> record = sim::Words(view->ReadNvram(18));
  ASSERT_GE(record.size(), 3u);
  EXPECT_EQ(record[0], own.crosstalk) << "phone " << n;
  EXPECT_EQ(record[1], own.at_3cm) << "phone " << n;
  EXPECT_EQ(served.phone().DriverState("als_ps.threshold_3cm"), std::to_string(own.at_3cm));
}

TEST(CalibrixServedPhones, SixteenPhonesCalibratedAtOnceKeepToThemselves) {
  // Served one after the other: what runs at once is the phones' work. (A
  // process forked from many threads at once can hang under the aarch64
  // emulation, in the emulator; the phones' commands go through their
  // sockets and fork nothing here.)
  std::unique_ptr<sim::ServedForTest> phones[kPhones];
  for (int n = 0; n < kPhones; ++n) {
    phones[n] = std::make_unique<sim::ServedForTest>(std::vector<std::string>{"--fast", "serve", "--serial", Serial(n)});
    phones[n]->Phonesim({"setprop", "vendor.station.slot", std::to_string(n)});
  }
  std::vector<std::thread> threads;
  for (int n = 0; n < kPhones; ++n) threads.emplace_back([&phones, n] { RunOnePhone(n, *phones[n]); });
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> states;
  for (int n = 0; n < kPhones; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    states.insert(phones[n]->state_dir());
    CheckOnePhone(n, *phones[n]);
  }
  EXPECT_EQ(states.size(), static_cast<size_t>(kPhones));
}

}  // namespace
