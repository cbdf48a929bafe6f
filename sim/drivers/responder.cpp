/*
 * Runs one worker thread that sleeps on a condition variable until the earliest pending change is
 * due. It then writes "1" for each change due by then and appends it to the trace. Schedule and
 * the destructor share the pending list and stop flag with the loop under one mutex, waking it
 * after each change; faults are collected under the same mutex for Faults to copy.
 */
#include "responder.h"

#include <unistd.h>

#include <algorithm>

#include "phone_clock.h"
#include "property_store.h"
#include "sim/trace_file.h"

namespace sim {

Responder::Responder(std::string state_dir) : state_dir_(std::move(state_dir)), thread_([this] { Loop(); }) {}

// Setting stopping_ under the lock keeps the loop from missing the wake between its check and its
// wait; join then waits out any write in progress.
Responder::~Responder() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Responder::Schedule(Clock::time_point due, const std::string& property) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    pending_.emplace_back(due, property);
  }
  wake_.notify_all();
}

std::vector<std::string> Responder::Faults() const {
  std::lock_guard<std::mutex> lock(mu_);
  return faults_;
}

// In the trace, so that a run's picture shows when the phone took a
// calibration up.
bool Responder::TraceChange(const std::string& property, const std::string& value) const {
  TraceEntry entry;
  entry.time = phone_clock_seconds();
  entry.pid = getpid();
  entry.node = kPropertyNode;
  entry.request = property;
  entry.in = value;
  return AppendTrace(state_dir_, entry);
}

// A wait may return early or spuriously, so each pass re-reads stopping_ and the list rather than
// assume a change is due.
void Responder::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // Pairs compare by due time first, so this is the soonest change.
    auto earliest = std::min_element(pending_.begin(), pending_.end())->first;
    if (Clock::now() < earliest) {
      wake_.wait_until(lock, earliest);  // the list may change meanwhile
      continue;
    }
    auto now = Clock::now();
    // Every entry due by the single now is served in one pass. The writes run with the lock held,
    // so Schedule blocks until they finish.
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      // A failed property write skips the trace, so each change records at most one fault.
      if (!property_store::Write(state_dir_, it->second.c_str(), "1", 1))
        faults_.push_back("the rest of the phone could not turn " + it->second + " on in " + state_dir_);
      else if (!TraceChange(it->second, "1"))
        faults_.push_back("cannot append to the trace in " + state_dir_);
      it = pending_.erase(it);
    }
  }
}

}  // namespace sim
