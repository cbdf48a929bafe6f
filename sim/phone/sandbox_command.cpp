// Phone::SandboxCommand: a program's command line in the phone's sandbox,
// for a plain phone (one sandbox per program).
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "phone/phone_impl.h"
#include "sandbox/sandbox.h"

extern char** environ;

namespace sim {

std::vector<std::string> Phone::SandboxCommand(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env) const {
  const std::string& testbed = impl_->driver_set().testbed_dir();
  std::vector<std::string> mounter;
  std::vector<std::string> cmd = SandboxRoot(impl_->state_dir, testbed, Overlays::kReadOnly, &mounter);
  cmd.insert(cmd.begin() + 1, "--die-with-parent");
  char cwd[PATH_MAX];
  cmd.insert(cmd.end(),
             {"--chdir", getcwd(cwd, sizeof cwd) == nullptr ? std::string("/") : PhoneDirectory(cwd, impl_->state_dir)});
  // The caller's environment, less what reaches into the host, then `env`,
  // then the phone's own.
  cmd.push_back("--clearenv");
  auto set = [&cmd](const std::string& entry) {
    size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) return;
    cmd.insert(cmd.end(), {"--setenv", entry.substr(0, equals), entry.substr(equals + 1)});
  };
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!ReachesHost(std::string(*entry).substr(0, std::string(*entry).find('=')))) set(*entry);
  for (const std::string& entry : env) set(entry);
  for (const auto& [name, value] : PhoneEnvironment(impl_->state_dir, impl_->time_scale, testbed))
    cmd.insert(cmd.end(), {"--setenv", name, value});
  cmd.push_back("--");
  cmd.insert(cmd.end(), mounter.begin(), mounter.end());
  const char* path = getenv("PATH");
  for (size_t i = 0; i < argv.size(); ++i)
    cmd.push_back(i == 0 ? FindProgram(argv[0], impl_->state_dir, path ? path : "") : argv[i]);
  return cmd;
}

}  // namespace sim
