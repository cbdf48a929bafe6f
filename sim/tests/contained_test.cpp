// The same containment for a phone that is not served: every program that
// Phone::Run and `phonesim -- CMD` start gets a sandbox that keeps the host
// read-only, has its own /tmp and /dev, holds no privilege, hides other
// phones' states and carries nothing of the caller's environment that
// reaches into the host. (Served phones and adb: sim/adb/tests/adb_contained_test.cpp.)
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/phone.h"
#include "sim/served_testing.h"
#include "sim/testing.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A kept phone's state outside /tmp, where every phone sees the host's
// folders read-only.
struct OutsideState {
  std::string dir;
  OutsideState() {
    dir = BuildDir() + "/contained-state.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
  }
  ~OutsideState() { fs::remove_all(dir); }
};

TEST(Contained, ACommandOnThePhoneReachesNothingOfTheHosts) {
  OutsideState other_state;
  {
    Phone other(other_state.dir);
    other.SetProperty("ro.serialno", "OTHEROUT");
  }
  Phone other_in_tmp;
  other_in_tmp.SetProperty("ro.serialno", "OTHERTMP");
  std::string host_tmp = "/tmp/contained-host.XXXXXX";
  ASSERT_NE(mkdtemp(host_tmp.data()), nullptr);
  Phone phone;
  struct Case {
    std::string command;
    std::string host_path;  // must stay as it was (absent, or the other phone's serial)
    std::string host_text;
  } cases[] = {
      {"echo x > /usr/contained-probe", "/usr/contained-probe", ""},
      {"echo x > " + BuildDir() + "/bin/contained-probe", BuildDir() + "/bin/contained-probe", ""},
      {"echo x > " + host_tmp + "/f", host_tmp + "/f", ""},
      {"echo x > " + other_state.dir + "/properties/ro.serialno", other_state.dir + "/properties/ro.serialno",
       "OTHEROUT"},
      {"cat " + other_state.dir + "/properties/ro.serialno", other_state.dir + "/properties/ro.serialno",
       "OTHEROUT"},
      {"cat " + other_in_tmp.state_dir() + "/properties/ro.serialno",
       other_in_tmp.state_dir() + "/properties/ro.serialno", "OTHERTMP"},
      {"echo x > /dev/contained-probe && ls /dev/contained-probe", "/dev/contained-probe", ""},
  };
  for (const Case& c : cases) {
    RunResult run = phone.Run({"sh", "-c", c.command});
    EXPECT_EQ(run.out.find("OTHER"), std::string::npos) << c.command << ": " << run.out;
    if (c.host_text.empty()) {
      EXPECT_FALSE(fs::exists(c.host_path)) << c.command;
    } else {
      EXPECT_EQ(ReadAll(c.host_path), c.host_text) << c.command;
    }
    // The phone's /dev is its own, to write; the rest fails.
    if (c.command.rfind("echo x > /dev/", 0) != 0) {
      EXPECT_NE(run.status, 0) << c.command;
    }
  }
  fs::remove_all(host_tmp);

  // Each program's /tmp is its own; its privileges none.
  std::string own_tmp = "/tmp/contained-own-" + std::to_string(getpid());
  RunResult status = phone.Run({"sh", "-c", "echo x > " + own_tmp + " && cat " + own_tmp + " /proc/self/status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out.rfind("x\n", 0), 0u) << status.out;
  EXPECT_NE(status.out.find("CapEff:\t0000000000000000"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("NoNewPrivs:\t1"), std::string::npos) << status.out;
  EXPECT_FALSE(fs::exists(own_tmp));
}

TEST(Contained, PhonesimPassesTheCallersEnvironmentLessWhatReachesTheHost) {
  ServedForTest served;
  std::string state = "/tmp/contained-env.XXXXXX";
  ASSERT_NE(mkdtemp(state.data()), nullptr);
  const std::vector<std::string> caller = {"env",
                                           "STATION_SLOT=3",
                                           "LC_ALL=C",
                                           "HOME=/home/station-of-the-host",
                                           "SSH_AUTH_SOCK=/tmp/agent.sock",
                                           "SSH_CONNECTION=10.0.0.1 22",
                                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus",
                                           "XDG_RUNTIME_DIR=/run/user/0",
                                           "DISPLAY=:0",
                                           "WAYLAND_DISPLAY=wayland-0",
                                           "GITHUB_TOKEN=ghp_secret",
                                           "AWS_SECRET_ACCESS_KEY=secret",
                                           "TMPDIR=/var/tmp",
                                           PhonesimPath()};
  // Unserved (a fresh phone for the one command), then served.
  for (const std::string& dir : {state, served.state_dir()}) {
    std::vector<std::string> argv = caller;
    argv.insert(argv.end(), {"--state", dir, "--", "env"});
    Captured env = RunHost(argv);
    EXPECT_EQ(env.status, 0) << env.err;
    env.out = "\n" + env.out;
    EXPECT_NE(env.out.find("\nSTATION_SLOT=3\n"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("\nLC_ALL=C\n"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("\nPHONESIM_STATE=" + dir + "\n"), std::string::npos) << env.out;
    for (const char* gone : {"\nHOME=", "\nSSH_", "\nDBUS_", "\nXDG_", "\nDISPLAY=", "\nWAYLAND_",
                             "\nGITHUB_TOKEN=", "\nAWS_", "\nTMPDIR=", "of-the-host"})
      EXPECT_EQ(env.out.find(gone), std::string::npos) << gone << " in\n" << env.out;
  }
  fs::remove_all(state);
}

}  // namespace
}  // namespace sim
