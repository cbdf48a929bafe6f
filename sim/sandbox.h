#pragma once
// The pieces of the phone's sandbox, shared by Phone::SandboxCommand (one
// sandbox per program) and the served phone (one sandbox for its life).
#include <string>
#include <utility>
#include <vector>

namespace sim {

// bubblewrap and its mounts: the host's root with the phone's own /mnt,
// /vendor, /data and /system/bin, a /proc of its own, the host's /dev and /tmp.
// Options and the command follow.
std::vector<std::string> SandboxRoot(const std::string& state_dir);

// "NAME", "value" pairs every program on the phone gets on top of its own
// environment: the phone's state directory, time scale, drivers (umockdev),
// PATH and preloads.
std::vector<std::pair<std::string, std::string>> PhoneEnvironment(const std::string& state_dir, double time_scale,
                                                                  const std::string& testbed_dir);

// A program name as the phone's PATH finds it, as a path inside the sandbox
// of the phone in `state_dir` (its /system/bin, its /vendor/bin; java is the
// phone's), then the build's programs, the host's usual folders and
// `caller_path` (the caller's PATH), for programs elsewhere on the host. A
// path stays as it is; the name itself when nothing matches.
std::string FindProgram(const std::string& name, const std::string& state_dir, const std::string& caller_path);

}  // namespace sim
