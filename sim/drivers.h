#pragma once
// The phone's drivers: umockdev ioctl handlers for every node, with driver
// state, scripted answers and failures, the trace, and the part of the phone
// that turns calibration properties on after a driver took up a calibration.
#include <map>
#include <memory>
#include <string>

#include "sim/phone.h"

namespace sim {

class DriverSet : public Drivers {
 public:
  // Starts a umockdev testbed (this sets UMOCKDEV_DIR in the environment),
  // creates the nodes and attaches the handlers. Loads <state>/drivers/state.
  DriverSet(const std::string& state_dir, double time_scale);
  ~DriverSet() override;  // saves the driver state

  void Script(const std::string& scenario) override;
  std::string State(const std::string& key) const override;

  void SetTimeScale(double scale);
  void SetBootMode(const std::string* contents);
  const std::string& testbed_dir() const;
  void Save() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
