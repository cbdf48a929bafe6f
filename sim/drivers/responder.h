#pragma once
// The rest of the phone: once a driver has taken up a calibration, the
// phone's sensor service turns the calibration's property to "1" a little
// later. Runs on a thread of its own; changes still pending when it stops
// are dropped, as on a phone that shuts down. Each change is traced (node
// "property").
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

class Responder {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Responder(std::string state_dir);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Turns `property` to "1" at `due`.
  void Schedule(Clock::time_point due, const std::string& property);
  // Property writes that failed so far.
  std::vector<std::string> Faults() const;

 private:
  void Loop();
  bool TraceChange(const std::string& property, const std::string& value) const;

  const std::string state_dir_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::vector<std::pair<Clock::time_point, std::string>> pending_;
  std::vector<std::string> faults_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace sim
