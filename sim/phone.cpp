// sim::Phone: its state directory, its drivers, and what it reports at the end.
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "nvram_store.h"
#include "phone_impl.h"
#include "phone_layout.h"
#include "state_dir.h"
#include "state_files.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// Writes each problem to standard error as one line prefixed "sim: "; it is the reporter in use
// until SetProblemReporter installs another.
void PrintProblem(const std::string& problem) { fprintf(stderr, "sim: %s\n", problem.c_str()); }

// Atomic so that a reporter swapped on one thread is seen whole by a destructor loading it on
// another; it never holds null, because SetProblemReporter replaces null with PrintProblem.
std::atomic<ProblemReporter> reporter{PrintProblem};

// The folders a phone has from the start; a new phone boots normally.
void LayOut(const std::string& state_dir) {
  // Freshness is judged before the loop, which creates the drivers folder itself; checked
  // afterwards it would always exist and the boot mode file would never be written.
  bool fresh = !fs::exists(state_dir + "/" + kDriversDir);
  for (const char* dir : {PHONE_PROPERTIES_DIR, nvram_store::kDirectory, nvram_store::kBackupDirectory, kDriversDir,
                          kEmmcImagesDir, "mnt/vendor/nvcfg/sensor", "mnt/vendor/nvdata/main",
                          "mnt/vendor/nvdata/custom", "vendor/bin", "vendor/lib64/hw"})
    fs::create_directories(state_dir + "/" + dir);
  std::string error;
  // Only a fresh state gets boot mode "0"; a reused state keeps the boot mode it already had.
  if (fresh && !WriteWholeFile(state_dir + "/" + kKeptBootModeFile, "0\n", &error))
    throw std::runtime_error(error);
}

}  // namespace

// Returns the previous reporter so a caller can put it back; passing null restores PrintProblem.
ProblemReporter SetProblemReporter(ProblemReporter next) { return reporter.exchange(next ? next : PrintProblem); }

Phone::Phone() : impl_(new Impl) {
  char pattern[] = "/tmp/phonesim.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a state directory");
  impl_->state_dir = pattern;
  impl_->owned = true;
  // A temporary phone starts at time scale 100, unlike the constructor below, which leaves Impl's
  // own default.
  impl_->time_scale = 100;
  AdoptStateDir(impl_->state_dir);
  LayOut(impl_->state_dir);
  impl_->drivers = std::make_unique<DriverSet>(impl_->state_dir, impl_->time_scale);
}

Phone::Phone(const std::string& state_dir) : impl_(new Impl) {
  AdoptStateDir(state_dir);
  // Kept in canonical form, so one state reached by different paths is held as one string.
  impl_->state_dir = fs::canonical(state_dir).string();
  LayOut(impl_->state_dir);
  impl_->drivers = std::make_unique<DriverSet>(impl_->state_dir, impl_->time_scale);
}

// Unknown requests and faults are read after Stop and before reset, because they live in the
// driver set; problems are reported only at the end so that a failure to remove the state joins
// the list.
Phone::~Phone() {
  impl_->drivers->Stop();
  std::vector<std::string> problems;
  if (!impl_->unknown_requests_expected) problems = impl_->drivers->UnknownRequests();
  for (const std::string& fault : impl_->drivers->Faults()) problems.push_back(fault);
  impl_->drivers.reset();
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
  // A scale of zero or below becomes 1, and the drivers get the same value so that their timing
  // and the phone's agree.
  impl_->time_scale = scale > 0 ? scale : 1;
  impl_->drivers->SetTimeScale(impl_->time_scale);
}

Drivers& Phone::drivers() { return *impl_->drivers; }

void Phone::ExpectUnknownRequests() { impl_->unknown_requests_expected = true; }

std::vector<std::string> Phone::UnknownRequests() const { return impl_->drivers->UnknownRequests(); }

}  // namespace sim
