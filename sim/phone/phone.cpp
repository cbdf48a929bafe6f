// sim::Phone: its state directory, its drivers, and what it reports at the end.
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "nvram_store.h"
#include "phone/phone_impl.h"
#include "phone_layout.h"
#include "state/phone_tree.h"
#include "state/state_dir.h"
#include "state/state_files.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

void PrintProblem(const std::string& problem) { fprintf(stderr, "sim: %s\n", problem.c_str()); }

std::atomic<ProblemReporter> reporter{PrintProblem};

// The folders a phone has from the start; a new phone boots normally.
void LayOut(const std::string& state_dir) {
  // Freshness is judged before the folders are made, because the loop creates the drivers folder
  // and would hide a new state.
  bool fresh = !fs::exists(state_dir + "/" + kDriversDir);
  for (const char* dir : {PHONE_PROPERTIES_DIR, nvram_store::kDirectory, nvram_store::kBackupDirectory, kDriversDir,
                          kEmmcImagesDir})
    fs::create_directories(state_dir + "/" + dir);
  for (const char* dir : kPhoneFolders) fs::create_directories(state_dir + "/" + dir);
  std::string error;
  if (fresh && !WriteWholeFile(state_dir + "/" + kKeptBootModeFile, "0\n", &error))
    throw std::runtime_error(error);
}

}  // namespace

// Gives a 14-character serial: "PS" followed by the FNV-1a hash of the path written as twelve
// base-36 digits, least significant last; the hash's high part beyond those twelve digits is
// dropped, and the same path always gives the same serial.
std::string DefaultSerial(const std::string& state_dir) {
  // FNV-1a: stable across builds and hosts, unlike std::hash.
  uint64_t hash = 14695981039346656037ull;
  for (char c : state_dir) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string serial(14, '0');
  serial[0] = 'P';
  serial[1] = 'S';
  for (size_t i = serial.size(); i-- > 2; hash /= 36) serial[i] = kDigits[hash % 36];
  return serial;
}

// Loads the reporter on every call, so a reporter swapped meanwhile takes effect at once.
void ReportProblem(const std::string& problem) { reporter.load()(problem); }

ProblemReporter SetProblemReporter(ProblemReporter next) { return reporter.exchange(next ? next : PrintProblem); }

Phone::Phone() : impl_(new Impl) {
  char pattern[] = "/tmp/phonesim.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a state directory");
  impl_->state_dir = pattern;
  impl_->owned = true;
  impl_->time_scale = 100;
  AdoptStateDir(impl_->state_dir);
  LayOut(impl_->state_dir);
  impl_->drivers = StartDriverSet(impl_->state_dir, impl_->time_scale);
}

// A phone opened by its state directory alone is a kept one: it takes the run lock and starts
// drivers.
Phone::Phone(const std::string& state_dir) : Phone(state_dir, Kind::kKept) {}

Phone::Phone(const std::string& state_dir, Kind kind) : impl_(new Impl) {
  AdoptStateDir(state_dir);
  impl_->state_dir = fs::canonical(state_dir).string();
  // Only a kept phone locks its state; a state-only view takes no lock, since its drivers run
  // elsewhere.
  if (kind == Kind::kKept) impl_->lock = StateLock::TakeForRun(impl_->state_dir);
  LayOut(impl_->state_dir);
  // A view stops here with no drivers, so drivers() and SetTimeScale throw std::logic_error
  // through driver_set.
  if (kind == Kind::kStateOnly) return;
  RememberPhoneState(impl_->state_dir);
  RemovePushLeftovers(impl_->state_dir);
  impl_->drivers = StartDriverSet(impl_->state_dir, impl_->time_scale);
}

// The caller's start time and scale let Log and Trace on the view convert times on the clock of
// the run that recorded them; a scale of zero or below becomes 1.
std::unique_ptr<Phone> Phone::StateOnly(const std::string& state_dir, double started, double time_scale) {
  std::unique_ptr<Phone> phone(new Phone(state_dir, Kind::kStateOnly));
  phone->impl_->started = started;
  phone->impl_->time_scale = time_scale > 0 ? time_scale : 1;
  return phone;
}

DriverSet& Phone::Impl::driver_set() const {
  if (drivers == nullptr)
    throw std::logic_error("the phone in " + state_dir + " is a view of its state: its drivers are elsewhere");
  return *drivers;
}

Phone::~Phone() {
  std::vector<std::string> problems;
  // A view has no drivers to stop and nothing to collect from them, so this block is skipped for
  // it.
  if (impl_->drivers != nullptr) {
    impl_->drivers->Stop();
    if (!impl_->unknown_requests_expected) problems = impl_->drivers->UnknownRequests();
    for (const std::string& fault : impl_->drivers->Faults()) problems.push_back(fault);
    impl_->drivers.reset();
    ForgetTestbed(impl_->state_dir);
  }
  // The lock goes only after the drivers are destroyed, so no other drivers can start on this
  // state while these still run.
  impl_->lock.reset();
  if (impl_->owned) {
    try {
      RemovePhoneState(impl_->state_dir);
    } catch (const std::exception& error) {
      problems.push_back(error.what());
    }
  }
  ProblemReporter report = reporter.load();
  for (const std::string& problem : problems) report(problem);
}

const std::string& Phone::state_dir() const { return impl_->state_dir; }

void Phone::SetTimeScale(double scale) {
  // The drivers are set first: for a view driver_set throws, and the phone's own time scale is
  // left unchanged.
  impl_->driver_set().SetTimeScale(scale > 0 ? scale : 1);
  impl_->time_scale = scale > 0 ? scale : 1;
}

double Phone::time_scale() const { return impl_->time_scale; }

Drivers& Phone::drivers() { return impl_->driver_set(); }

void Phone::ExpectUnknownRequests() { impl_->unknown_requests_expected = true; }

std::vector<std::string> Phone::UnknownRequests() const {
  // A view reports no unknown requests instead of throwing as drivers() does.
  return impl_->drivers != nullptr ? impl_->drivers->UnknownRequests() : std::vector<std::string>{};
}

}  // namespace sim
