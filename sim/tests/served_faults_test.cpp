// A served phone survives whatever reaches its socket, its clients going
// away and its own death; it never shares its state with a second set of
// drivers.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "served/control_socket.h"
#include "served/message.h"
#include "state/state_lock.h"
#include "sim/served_testing.h"

namespace {

std::string SocketOf(const std::string& state_dir) { return sim::ControlPath(state_dir, sim::kSocketFile); }

// Sends `bytes` as one packet with `fds` beside it and returns the reply
// ("verb: text"), or "closed" when the phone hung up without one.
std::string SendRaw(const std::string& state_dir, const std::string& bytes, const std::vector<int>& fds = {}) {
  sim::UniqueFd connection = sim::ConnectTo(SocketOf(state_dir));
  if (!connection.valid()) return "no connection";
  if (!sim::SendPacket(connection.get(), bytes, fds)) return std::string("send: ") + strerror(errno);
  sim::Received reply = sim::ReceiveMessage(connection.get());
  if (reply.kind != sim::Received::kMessage) return "closed";
  return reply.message.verb + ": " + reply.message.Get("text");
}

void ExpectStillServing(const sim::ServedForTest& served) {
  EXPECT_EQ(sim::RunCaptured(served.phone(), {"sh", "-c", "echo alive"}).out, "alive\n");
  EXPECT_EQ(sim::Phone::StateOnly(served.state_dir(), 0, 1)->GetProperty("persist.vendor.before"), "kept");
}

TEST(ServedPhoneFaults, BadMessagesAreAnsweredAndTheRestGoesOn) {
  sim::ServedForTest served;
  served.Phonesim({"setprop", "persist.vendor.before", "kept"});
  using namespace std::string_literals;
  int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  struct Case {
    std::string bytes;
    std::vector<int> fds;
    std::string reply;
  };
  const Case cases[] = {
      {"no end", {}, "error: not a control message"},
      {"\0"s, {}, "error: not a control message"},
      {"run\0arg\0"s, {}, "error: not a control message"},
      {std::string(150000, 'a') + '\0', {}, "error: message longer than 131072 bytes"},
      {"dance\0"s, {}, "error: unknown verb \"dance\""},
      {"\xff\x01\0"s, {}, "error: unknown verb \"??\""},
      {"signal\0number\0009\0"s, {}, "error: unknown verb \"signal\""},
      {"run\0arg\0true\0cwd\0/\0"s, {}, "error: run needs arguments, an absolute cwd and three descriptors"},
      {"run\0cwd\0/\0"s, {fd, fd, fd}, "error: run needs arguments, an absolute cwd and three descriptors"},
      {"run\0arg\0true\0cwd\0relative\0"s, {fd, fd, fd}, "error: run needs arguments, an absolute cwd and three descriptors"},
      {"run\0arg\0true\0cwd\0/\0"s, {fd, fd, fd, fd}, "error: more than 3 descriptors"},
      {"status\0"s, {fd}, "phone: "},  // descriptors beside other requests are dropped
      {""s, {}, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 30));
    EXPECT_EQ(SendRaw(served.state_dir(), c.bytes, c.fds), c.reply);
  }
  close(fd);
  std::mt19937 random(16);
  for (int i = 0; i < 300; ++i) {
    std::string bytes(random() % 200, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() % 4 == 0 ? 0 : random());
    SendRaw(served.state_dir(), bytes);
  }
  ExpectStillServing(served);
}

// A command whose client goes (hangs up, or says something a running
// command's client cannot) ends with its whole process group.
TEST(ServedPhoneFaults, ClientGoneMidCommandKillsItsProcessGroup) {
  sim::ServedForTest served;
  served.Phonesim({"setprop", "persist.vendor.before", "kept"});
  for (bool hang_up : {true, false}) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    sim::UniqueFd connection = sim::ConnectTo(SocketOf(served.state_dir()));
    sim::Message run{"run", {}};
    run.Add("arg", "sh").Add("arg", "-c").Add("arg", "sleep 60 & echo started; sleep 60").Add("cwd", "/");
    ASSERT_TRUE(sim::SendMessage(connection.get(), run, {0, out[1], 2}));
    close(out[1]);
    char line[16] = {};
    ASSERT_GT(read(out[0], line, sizeof line), 0);
    if (hang_up) {
      connection.Reset();
    } else {
      ASSERT_TRUE(sim::SendMessage(connection.get(), sim::Message{"run", {}}));
      sim::Received reply = sim::ReceiveMessage(connection.get());
      EXPECT_EQ(reply.message.verb, "error");
    }
    EXPECT_EQ(read(out[0], line, sizeof line), 0) << "a process of the command still holds its output";
    close(out[0]);
  }
  ExpectStillServing(served);
}

// Counts closes of a lock file opened for writing, seen on the inotify
// descriptor `watch`, until there were `wanted` of them (or 20 s passed).
int TimesTurnedAway(int watch, int wanted) {
  int seen = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen < wanted && std::chrono::steady_clock::now() < deadline) {
    pollfd readable = {watch, POLLIN, 0};
    if (poll(&readable, 1, 100) != 1) continue;
    alignas(inotify_event) char events[4096];
    ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      seen += (event->mask & IN_CLOSE_WRITE) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return seen;
}

void WaitUntilFree(const std::string& state_dir) {
  while (sim::LockHolder(state_dir)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(ServedPhoneFaults, KilledServerLeavesAStateTheNextOneTakesUp) {
  sim::ServedForTest served;
  served.Phonesim({"setprop", "persist.vendor.before", "kept"});
  served.Phonesim({"nvram", "seed", "18", "78000000"});
  served.phone().Script("set irtx.solution 1");
  std::string testbed = sim::RunCaptured(served.phone(), {"sh", "-c", "printf %s \"$UMOCKDEV_DIR\""}).out;
  ASSERT_FALSE(testbed.empty());
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  auto running = served.phone().Start({{"sh", "-c", "sleep 60 & echo started; sleep 60"}, {}, "/", 0, out[1], 2, false, {}});
  close(out[1]);
  char line[16] = {};
  ASSERT_GT(read(out[0], line, sizeof line), 0);
  ASSERT_EQ(kill(served.phone().Status().pid, SIGKILL), 0);
  EXPECT_THROW(running.Wait(), std::runtime_error);
  EXPECT_EQ(read(out[0], line, sizeof line), 0) << "the sandbox outlived its server";
  close(out[0]);
  WaitUntilFree(served.state_dir());
  // The dead server's socket is still there, and is not believed.
  EXPECT_TRUE(std::filesystem::exists(SocketOf(served.state_dir())));
  EXPECT_FALSE(sim::ServedPhone::Connect(served.state_dir()).has_value());
  // Nobody removed the dead server's testbed; the next phone on the state does.
  EXPECT_TRUE(std::filesystem::is_directory(testbed));
  {
    sim::Phone plain(served.state_dir());
    EXPECT_FALSE(std::filesystem::exists(testbed)) << "the dead server's testbed is left in " << testbed;
    EXPECT_EQ(plain.GetProperty("persist.vendor.before"), "kept");
    EXPECT_EQ(plain.ReadNvram(18)[0], 0x78);
    EXPECT_EQ(plain.drivers().State("irtx.solution"), "1");  // kept when the scenario was applied
  }
  sim::ServedForTest again({}, served.state_dir());
  EXPECT_EQ(sim::RunCaptured(again.phone(), {"sh", "-c", "echo back"}).out, "back\n");
}

// The host's process id of the served phone's launcher: the child of the
// sandbox's bubblewrap, itself a child of the server.
pid_t LauncherOf(pid_t server) {
  auto parent = [](const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0) return std::stoi(line.substr(5));
    return -1;
  };
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Any word of the command line: under emulation the first is the emulator.
    std::ifstream command(entry.path() / "cmdline");
    std::string words((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
    if (words.find("phone_launcher") == std::string::npos) continue;
    if (parent(std::to_string(parent(pid))) == server) return std::stoi(pid);
  }
  return -1;
}

TEST(ServedPhoneFaults, PhoneWhoseSandboxDiedStopsServing) {
  sim::ServedForTest served;
  served.Phonesim({"setprop", "persist.vendor.before", "kept"});
  pid_t launcher = LauncherOf(served.phone().Status().pid);
  ASSERT_GT(launcher, 0);
  ASSERT_EQ(kill(launcher, SIGKILL), 0);
  WaitUntilFree(served.state_dir());
  EXPECT_FALSE(sim::ServedPhone::Connect(served.state_dir()).has_value());
  sim::Phone plain(served.state_dir());
  EXPECT_EQ(plain.GetProperty("persist.vendor.before"), "kept");
}

TEST(ServedPhoneFaults, OneSetOfDriversPerState) {
  sim::ServedForTest served;
  std::string pid = std::to_string(served.phone().Status().pid);
  sim::Captured second = served.Phonesim({"serve"});
  EXPECT_EQ(second.status, 123);  // a refused state
  EXPECT_EQ(second.err, "phonesim: refusing to serve " + served.state_dir() + ": it is served by process " + pid + "\n");
  try {
    sim::Phone plain(served.state_dir());
    ADD_FAILURE() << "a second set of drivers on a served state";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("is served by process " + pid), std::string::npos) << error.what();
  }
  EXPECT_THROW(sim::RemovePhoneState(served.state_dir()), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists(served.state_dir() + "/.phonesim"));

  // Plain phones on one state take turns.
  served.phone().Stop();
  std::atomic<bool> second_up{false};
  std::thread waiter;
  {
    sim::Phone first(served.state_dir());
    sim::UniqueFd lock_watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ASSERT_TRUE(lock_watch.valid());
    ASSERT_GE(inotify_add_watch(lock_watch.get(), sim::ControlPath(served.state_dir(), sim::kLockFile).c_str(),
                                IN_CLOSE_WRITE),
              0);
    waiter = std::thread([&] {
      sim::Phone next(served.state_dir());
      second_up = true;
    });
    // Each time the second phone is turned away it closes the lock file it
    // opened for writing (the first keeps its own open): wait for two such turns.
    EXPECT_GE(TimesTurnedAway(lock_watch.get(), 2), 2) << "the second phone never tried the lock";
    EXPECT_FALSE(second_up) << "two phones ran on one state at once";
  }
  waiter.join();
  EXPECT_TRUE(second_up);
}

TEST(ServedPhoneFaults, RefusesOtherUsers) {
  char pattern[] = "/tmp/served-other.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // A state directory another user owns ("/" when this user cannot give one away).
  std::string theirs = geteuid() == 0 && chown(pattern, 12345, 12345) == 0 ? pattern : "/";
  sim::Captured refused = sim::RunHost({sim::PhonesimPath(), "--state", theirs, "serve"});
  EXPECT_EQ(refused.status, 123);  // a refused state
  EXPECT_NE(refused.err.find("refusing to serve " + theirs + ": it belongs to user "), std::string::npos) << refused.err;
  std::filesystem::remove_all(pattern);
  if (geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";

  // A connection from another user is turned away, even when the socket's
  // folder and file let it through.
  sim::ServedForTest served;
  served.Phonesim({"setprop", "persist.vendor.before", "kept"});
  std::string control = served.state_dir() + "/" + sim::kControlDir;
  ASSERT_EQ(chmod(served.state_dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(control.c_str(), 0755), 0);
  ASSERT_EQ(chmod(SocketOf(served.state_dir()).c_str(), 0666), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    sim::UniqueFd connection = sim::ConnectTo(SocketOf(served.state_dir()));
    if (!connection.valid()) _exit(4);
    // The refusal comes unasked: a request sent after it would race the
    // server's hang-up.
    sim::Received reply = sim::ReceiveMessage(connection.get());
    _exit(reply.message.verb == "error" && reply.message.Get("text").find("refused: user 65534") == 0 ? 0 : 5);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  chmod(control.c_str(), 0700);
  ExpectStillServing(served);
}

}  // namespace
