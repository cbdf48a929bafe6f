#pragma once
// All of the phone's drivers in the process that owns the phone: a umockdev
// testbed with every node, each node's requests served from its driver's
// table, the trace, the boot-mode file and the rest of the phone.
//
// The emulation lives in a library of its own (libsim_drivers.so), loaded
// the first time a phone starts its drivers: a program that only reads or
// writes a phone's stored state never loads umockdev or glib.
#include <memory>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

class DriverSet : public Drivers {
 public:
  ~DriverSet() override = default;  // Stop()s

  virtual void SetTimeScale(double scale) = 0;
  // The boot-mode file's contents; null removes the file.
  virtual void SetBootMode(const std::string* contents) = 0;
  virtual const std::string& testbed_dir() const = 0;
  // A reboot of the phone: the drivers' power states go back to off.
  virtual void ClearPowerStates() = 0;

  // Stops the rest of the phone, detaches the drivers and saves their state.
  virtual void Stop() = 0;
  // One text per request a node did not know (or write() to a node that
  // takes none): node, request number, how often, and what the node knows.
  virtual std::vector<std::string> UnknownRequests() const = 0;
  // Writes of the phone's own state that failed.
  virtual std::vector<std::string> Faults() const = 0;

  // A served phone, between commands: keeps the drivers' state in its file
  // now (a server killed later loses nothing), and hands over what went
  // wrong since the last call (unknown requests, failed writes), which the
  // phone's end then no longer names.
  virtual void SaveState() = 0;
  virtual std::vector<std::string> TakeProblems() = 0;
};

// Starts a umockdev testbed (this sets UMOCKDEV_DIR in the environment),
// creates the nodes and attaches the drivers. Loads <state>/drivers/state.
// The testbed's scratch folder is on a memory file system where the host has
// one. Throws std::runtime_error when the emulation cannot be loaded or
// started.
//
// The testbed's folder is noted in the state's control folder while the
// drivers run. A process killed before it could remove its testbed leaves
// the note, and the next start on that state (which holds the state, or owns
// it) removes that testbed first. ForgetTestbed drops the note once the
// drivers have removed their own.
std::unique_ptr<DriverSet> StartDriverSet(const std::string& state_dir, double time_scale);
void ForgetTestbed(const std::string& state_dir);

// The name the emulation library gives its entry point: a new DriverSet, or
// an exception as StartDriverSet describes.
inline constexpr char kStartDriverSetSymbol[] = "sim_start_driver_set";
using StartDriverSetFunction = DriverSet* (*)(const char* state_dir, double time_scale);

}  // namespace sim
