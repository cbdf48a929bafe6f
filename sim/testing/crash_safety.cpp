#include "sim/crash_safety.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <utility>

#include "nvram_store.h"
#include "phone_layout.h"

namespace sim {

std::vector<std::string> KillAtWrite(const Phone& phone, int write) {
  return {std::string(PHONE_KILL_AT_WRITE_ENV) + "=" + std::to_string(write),
          std::string(PHONE_KILL_WRITE_PATHS_ENV) + "=" + phone.state_dir() + "/" + nvram_store::kDirectory +
              "/:/mnt/vendor/nvcfg/"};
}

KilledRuns KillAtEachWrite(const std::function<void(Phone&)>& prepare, const std::vector<std::string>& argv,
                           const std::function<void(Phone&, int write)>& after_kill, int most) {
  for (int write = 1; write <= most; ++write) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    auto phone = std::make_unique<Phone>();
    prepare(*phone);
    RunOptions options;
    options.env = KillAtWrite(*phone, write);
    RunResult run = phone->Run(argv, options);
    if (run.status != 128 + SIGKILL) return {write - 1, std::move(run), std::move(phone)};
    after_kill(*phone, write);
  }
  ADD_FAILURE() << "still killed at write " << most;
  return {most, {}, nullptr};
}

}  // namespace sim
