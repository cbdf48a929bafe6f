#pragma once
// A simulated phone with the consumer IR module installed where the loader
// looks for it, and helpers to read what the module logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sim/phone.h"

inline constexpr char kModuleFile[] = "consumerir.zq4410.so";
inline constexpr char kModuleTag[] = "ConsumerIrHal";

struct IrLogLine {
  int priority;
  std::string message;
  bool operator==(const IrLogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IrLogLine& line) {
  return out << line.priority << " \"" << line.message << "\"";
}

class IrPhoneTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(sim::BuildDir() + "/lib/" + kModuleFile,
                               phone_.HostPath(std::string("/vendor/lib64/hw/") + kModuleFile),
                               std::filesystem::copy_options::overwrite_existing);
    phone_.SetProperty("ro.hardware.consumerir", "zq4410");
  }

  // The module's log lines since the last ClearLog.
  std::vector<IrLogLine> ModuleLog() const {
    std::vector<IrLogLine> lines;
    for (const sim::LogEntry& e : phone_.Log())
      if (e.tag == kModuleTag) lines.push_back({e.priority, e.message});
    return lines;
  }

  // Messages only, for searching.
  std::vector<std::string> ModuleMessages() const {
    std::vector<std::string> messages;
    for (const IrLogLine& line : ModuleLog()) messages.push_back(line.message);
    return messages;
  }

  size_t CountMessage(const std::string& message) const {
    size_t count = 0;
    for (const IrLogLine& line : ModuleLog()) count += line.message == message;
    return count;
  }

  sim::Phone phone_;
};
