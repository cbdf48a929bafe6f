// A served phone runs commands as a phone's shell does: each with its own
// streams, environment, directory and status, several at once on the same
// drivers, its scenario, reset and reboot between them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "sim/served_testing.h"

namespace {

std::string Probe() { return sim::BuildDir() + "/bin/sim_probe"; }

TEST(ServedPhone, CommandGetsItsOwnStreamsEnvironmentAndDirectory) {
  sim::ServedForTest served;
  std::filesystem::create_directories(served.state_dir() + "/work");
  sim::Captured run = sim::RunCaptured(
      served.phone(), {"sh", "-c", "cat; echo \"$GREETING\" in \"$(pwd)\"; echo to-err >&2; exit 4"}, "from stdin\n",
      {"GREETING=hello", "PATH=/usr/bin:/bin"}, served.state_dir() + "/work");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "from stdin\nhello in " + served.state_dir() + "/work\n");
  EXPECT_EQ(run.err, "to-err\n");
  // The phone's own environment is added: its state and its drivers.
  // The probe is built for the phone, so under emulation it sees the drivers
  // where a host program would not.
  run = sim::RunCaptured(served.phone(),
                         {"sh", "-c", "echo $PHONESIM_STATE; " + Probe() + " sensors >/dev/null && echo drivers; ls /vendor"});
  EXPECT_EQ(run.out, served.state_dir() + "\ndrivers\nbin\nlib64\n") << run.err;
}

TEST(ServedPhone, ExitStatusesAndSignals) {
  sim::ServedForTest served;
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {{"true"}, 0},
      {{"sh", "-c", "exit 3"}, 3},
      {{"sh", "-c", "exit 255"}, 255},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
      {{"no-such-program-here"}, 127},
      {{"/etc/hostname"}, 126},  // not executable
  };
  for (const Case& c : cases) EXPECT_EQ(sim::RunCaptured(served.phone(), c.argv).status, c.status) << c.argv.back();
  // A signal sent by the client reaches the command's whole process group.
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  auto process = served.phone().Start({{"sh", "-c", "sleep 60 & echo started; wait"}, {}, "/", 0, out[1], 2, false, {}});
  close(out[1]);
  char line[16] = {};
  ASSERT_GT(read(out[0], line, sizeof line), 0);
  process.Signal(SIGTERM);  // not SIGINT: a shell's background jobs ignore it
  EXPECT_EQ(process.Wait(), 128 + SIGTERM);
  // Every writer of the pipe (the backgrounded sleep too) is gone.
  EXPECT_EQ(read(out[0], line, sizeof line), 0);
  close(out[0]);
}

TEST(ServedPhone, CommandsAtOnceShareTheDrivers) {
  sim::ServedForTest served;
  served.phone().Script("samples PROX_READ_RAW 11 12");
  // The first command waits on its input until the second has ended: both
  // run at the same time, and the second's read takes the first sample.
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  auto waiting = served.phone().Start({{"sh", "-c", "read go; " + Probe() + " sensors"}, {}, "/", in[0], out[1], 2, false, {}});
  close(in[0]);
  close(out[1]);
  sim::Captured second = sim::RunCaptured(served.phone(), {"sim_probe", "sensors"});
  EXPECT_NE(second.out.find("PROX_READ_RAW 0 0 11\n"), std::string::npos) << second.out;
  ASSERT_EQ(write(in[1], "go\n", 3), 3);
  close(in[1]);
  EXPECT_EQ(waiting.Wait(), 0);
  std::string first;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) first.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_NE(first.find("PROX_READ_RAW 0 0 12\n"), std::string::npos) << first;

  // Many at once: each gets its own output and status.
  std::vector<std::thread> threads;
  std::vector<sim::Captured> results(12);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      results[i] = sim::RunCaptured(served.phone(), {"sh", "-c", "sleep 0.1; echo " + std::to_string(i) + "; exit " +
                                                                     std::to_string(i)});
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].status, static_cast<int>(i));
    EXPECT_EQ(results[i].out, std::to_string(i) + "\n");
  }
}

TEST(ServedPhone, ScenarioStateAndUnknownRequests) {
  sim::ServedForTest served;
  served.phone().Script("set irtx.solution 1");
  EXPECT_EQ(served.phone().DriverState("irtx.solution"), "1");
  try {
    served.phone().Script("samples NO_SUCH_REQUEST 1");
    ADD_FAILURE() << "a bad scenario was taken";
  } catch (const std::invalid_argument& bad) {
    EXPECT_NE(std::string(bad.what()).find("scenario line 1"), std::string::npos) << bad.what();
  }
  // A request no driver knows is named to the command that sent it.
  sim::Captured probe = sim::RunCaptured(served.phone(), {"sim_probe", "wrong-node"});
  ASSERT_EQ(probe.problems.size(), 1u);
  EXPECT_EQ(probe.problems[0].rfind("unknown request 0x80048404 (PROX_READ_RAW of /dev/als_ps) on /dev/gsensor, 1 time", 0),
            0u)
      << probe.problems[0];
  EXPECT_TRUE(sim::RunCaptured(served.phone(), {"true"}).problems.empty());
}

TEST(ServedPhone, ResetAndRebootKeepServing) {
  sim::ServedForTest served({"serve", "--serial", "STATION0042"});
  const sim::ServedPhone& phone = served.phone();
  pid_t server = phone.Status().pid;
  ASSERT_EQ(sim::RunCaptured(phone, {"sh", "-c", "echo kept > /mnt/vendor/nvcfg/f; " + Probe() + " sensors >/dev/null"}).status,
            0);
  served.Phonesim({"setprop", "persist.vendor.kept", "1"});
  served.Phonesim({"setprop", "vendor.lost", "1"});
  EXPECT_EQ(phone.DriverState("als_ps.prox_power"), "1");
  phone.Reboot();
  auto view = sim::Phone::StateOnly(served.state_dir(), 0, 1);
  EXPECT_EQ(view->GetProperty("persist.vendor.kept"), "1");
  EXPECT_FALSE(view->HasProperty("vendor.lost"));
  EXPECT_EQ(view->GetProperty("ro.serialno"), "STATION0042");
  EXPECT_EQ(view->ReadFile("/mnt/vendor/nvcfg/f"), "kept\n");
  EXPECT_EQ(phone.DriverState("als_ps.prox_power"), "");
  phone.Reset();
  EXPECT_FALSE(view->HasProperty("persist.vendor.kept"));
  EXPECT_FALSE(view->FileExists("/mnt/vendor/nvcfg/f"));
  EXPECT_EQ(view->GetProperty("ro.serialno"), "STATION0042");
  EXPECT_EQ(phone.Status().pid, server);
  EXPECT_EQ(sim::RunCaptured(phone, {"cat", "/mnt/vendor/nvcfg/f"}).status, 1);
}

TEST(ServedPhone, SerialDefaultsToOneOfItsState) {
  sim::ServedForTest served;
  std::string serial = served.phone().Status().serial;
  EXPECT_EQ(serial, sim::DefaultSerial(served.state_dir()));
  ASSERT_EQ(serial.size(), 14u);
  for (char c : serial) EXPECT_TRUE(isdigit(c) || isupper(c)) << serial;
  EXPECT_NE(sim::DefaultSerial(served.state_dir() + "x"), serial);
  EXPECT_EQ(served.Phonesim({"getprop", "ro.serialno"}).out, serial + "\n");
}

// The server in a program of one's own, ended from another thread.
TEST(ServedPhone, ServesInProcessUntilStopped) {
  char dir[] = "/tmp/served-here.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    sim::ServeOptions options;
    options.state_dir = dir;
    options.serial = "HERE1";
    sim::PhoneServer server(options);
    std::thread serving([&] { server.Serve(); });
    auto phone = sim::ServedPhone::Connect(dir);
    ASSERT_TRUE(phone.has_value());
    EXPECT_EQ(sim::RunCaptured(*phone, {"sh", "-c", "echo here"}).out, "here\n");
    EXPECT_EQ(phone->Status().serial, "HERE1");
    server.Stop();
    serving.join();
    EXPECT_FALSE(sim::ServedPhone::Connect(dir).has_value());
  }
  std::filesystem::remove_all(dir);
}

// A handle keeps the connection it found the server with for its first
// request; a server that stopped meanwhile has closed it, and the request
// goes to the server of the moment.
TEST(ServedPhone, AHandleAsksTheServerOfTheMoment) {
  char dir[] = "/tmp/served-twice.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    auto serve = [&dir](const char* serial) {
      sim::ServeOptions options;
      options.state_dir = dir;
      options.serial = serial;
      return std::make_unique<sim::PhoneServer>(options);
    };
    auto first = serve("FIRST1");
    std::thread serving([&] { first->Serve(); });
    std::optional<sim::ServedPhone> phone = sim::ServedPhone::Connect(dir);
    ASSERT_TRUE(phone.has_value());
    first->Stop();
    serving.join();
    first.reset();

    auto second = serve("SECOND1");
    serving = std::thread([&] { second->Serve(); });
    EXPECT_EQ(phone->Status().serial, "SECOND1");
    EXPECT_EQ(sim::RunCaptured(*phone, {"sh", "-c", "echo here"}).out, "here\n");
    second->Stop();
    serving.join();
  }
  std::filesystem::remove_all(dir);
}

TEST(ServedPhone, ServesAStateWhosePathIsLongerThanASocketAddress) {
  char pattern[] = "/tmp/served-long.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = std::string(pattern) + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  {
    sim::ServedForTest served({}, dir);
    EXPECT_EQ(sim::RunCaptured(served.phone(), {"sh", "-c", "echo ok"}).out, "ok\n");
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
