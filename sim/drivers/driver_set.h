#pragma once
// All of the phone's drivers in the process that owns the phone: a umockdev
// testbed with every node, each node's requests served from its driver's
// table, the trace, the boot-mode file and the rest of the phone.
#include <memory>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

class DriverSet : public Drivers {
 public:
  // Starts a umockdev testbed (this sets UMOCKDEV_DIR in the environment),
  // creates the nodes and attaches the drivers. Loads <state>/drivers/state.
  DriverSet(const std::string& state_dir, double time_scale);
  ~DriverSet() override;  // Stop()s

  void Script(const std::string& scenario) override;
  std::string State(const std::string& key) const override;

  void SetTimeScale(double scale);
  // The boot-mode file's contents; null removes the file.
  void SetBootMode(const std::string* contents);
  const std::string& testbed_dir() const;
  // A reboot of the phone: the drivers' power states go back to off.
  void ClearPowerStates();

  // Stops the rest of the phone, detaches the drivers and saves their state.
  void Stop();
  // One text per request a node did not know (or write() to a node that
  // takes none): node, request number, how often, and what the node knows.
  std::vector<std::string> UnknownRequests() const;
  // Writes of the phone's own state that failed.
  std::vector<std::string> Faults() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
