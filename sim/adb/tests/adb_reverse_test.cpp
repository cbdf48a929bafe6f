// `adb reverse` through the real adb client: a program on the phone reaches
// a service on the host's loopback through the phone's listener and the
// adb connection, and nothing else of the host; the answers and texts are a
// phone's; the forwards end with the connection and with the phone's boot.
// Then the phone's side of it from a bare socket: streams the phone opens,
// answered, refused, or never answered.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "adb_testing.h"

namespace sim::adb {
namespace {

// A developer's service on the host's loopback: answers each connection's
// first line with "echo:" and the line, then closes it.
class HostEcho {
 public:
  HostEcho() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(listener_, 16), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    wake_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostEcho() {
    uint64_t one = 1;
    EXPECT_EQ(write(wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    thread_.join();
    close(listener_);
    close(wake_);
  }
  HostEcho(const HostEcho&) = delete;
  HostEcho& operator=(const HostEcho&) = delete;
  // "tcp:PORT", as adb names it.
  std::string address() const { return "tcp:" + std::to_string(port_); }

 private:
  void Serve() {
    for (;;) {
      pollfd watch[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(watch, 2, -1) < 0 || watch[1].revents) return;
      int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      std::string got;
      char chunk[65536];
      pollfd readable = {peer, POLLIN, 0};
      while (got.find('\n') == std::string::npos && poll(&readable, 1, 60000) == 1) {
        ssize_t n = read(peer, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
      }
      std::string answer = "echo:" + got;
      for (size_t done = 0; done < answer.size();) {
        ssize_t n = send(peer, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(peer);
    }
  }
  int listener_ = -1, wake_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// What a program on the phone connecting to `address` gets once the phone
// closed its listener there (waited for: at most 30 s).
std::string OnceClosed(const AdbPhone& phone, const std::string& address) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Captured got;
  do {
    got = phone.served().Phonesim({"--", "connect_probe", address}, "anyone?\n");
  } while (got.status == 0 && std::chrono::steady_clock::now() < deadline);
  return got.out;
}

TEST(AdbReverse, CarriesThePhonesConnectionsToTheHostAndAnswersAsAPhoneDoes) {
  SKIP_WITHOUT_ADB();
  ConnectedPhone phone;
  HostEcho echo, other;
  auto probe = [&](const std::string& address, const std::string& input) {
    return phone.On({"shell", "connect_probe " + address}, input);
  };

  // The host's loopback is not the phone's: out of reach without a reverse.
  Captured direct = probe(echo.address(), "host?\n");
  EXPECT_EQ(direct.out, "connect_probe: " + echo.address() + ": Connection refused\n");
  EXPECT_EQ(direct.status, 1);

  Captured made = phone.On({"reverse", "tcp:7300", echo.address()});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  std::string request = std::string(200000, 'r') + "\n";  // more than one message each way
  Captured carried = probe("tcp:7300", request);
  EXPECT_EQ(carried.status, 0) << carried.err;
  EXPECT_TRUE(carried.out == "echo:" + request) << carried.out.size() << " bytes: " << carried.out.substr(0, 60);
  ASSERT_EQ(phone.On({"reverse", "localabstract:devserver", echo.address()}).status, 0);
  EXPECT_EQ(probe("localabstract:devserver", "abstract\n").out, "echo:abstract\n");
  // tcp:0: the phone picks the port and says which.
  Captured picked = phone.On({"reverse", "tcp:0", echo.address()});
  EXPECT_EQ(picked.status, 0) << picked.err;
  ASSERT_TRUE(std::regex_match(picked.out, std::regex("[1-9][0-9]*\n"))) << picked.out;
  const std::string picked_port = picked.out.substr(0, picked.out.size() - 1);
  EXPECT_EQ(probe("tcp:" + picked_port, "picked\n").out, "echo:picked\n");
  // One line a listener, as the phone names its host, in the order made (the
  // client adds a line end of its own).
  Captured listed = phone.On({"reverse", "--list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_TRUE(std::regex_match(listed.out, std::regex("host-([0-9]+) tcp:7300 " + echo.address() +
                                                      "\nhost-\\1 localabstract:devserver " + echo.address() +
                                                      "\nhost-\\1 tcp:" + picked_port + " " + echo.address() + "\n\n")))
      << listed.out;

  // A listener of the phone's own holds tcp:7100.
  ASSERT_EQ(phone.On({"shell", "listen_probe 7100"}).out, "listening\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } answers[] = {
      {{"--no-rebind", "tcp:7300", "tcp:1"}, 1, "adb: error: cannot rebind existing socket\n"},
      {{"tcp:7300", other.address()}, 0, ""},  // rebound: the new destination from now on
      {{"--no-rebind", "tcp:7301", echo.address()}, 0, ""},
      {{"tcp:7100", echo.address()}, 1, "adb: error: cannot bind listener: Address already in use\n"},
      {{"--remove", "tcp:7399"}, 1, "adb: error: listener 'tcp:7399' not found\n"},
      {{"--remove", "tcp:7301"}, 0, ""},
  };
  for (const auto& a : answers) {
    std::vector<std::string> args = {"reverse"};
    args.insert(args.end(), a.args.begin(), a.args.end());
    Captured said = phone.On(args);
    EXPECT_EQ(said.status, a.status) << a.args[0] << " " << a.args[1];
    EXPECT_EQ(said.err, a.err) << a.args[0] << " " << a.args[1];
  }
  EXPECT_EQ(probe("tcp:7300", "rebound\n").out, "echo:rebound\n");
  Captured removed = probe("tcp:7301", "gone?\n");
  EXPECT_EQ(removed.out, "connect_probe: tcp:7301: Connection refused\n");
  EXPECT_EQ(phone.On({"reverse", "--remove-all"}).status, 0);
  EXPECT_EQ(phone.On({"reverse", "--list"}).out, "\n");
  EXPECT_EQ(probe("localabstract:devserver", "gone?\n").out,
            "connect_probe: localabstract:devserver: Connection refused\n");
  // Through a reverse, a phone program still reaches only what the host named.
  EXPECT_EQ(probe(other.address(), "host?\n").status, 1);
}

TEST(AdbReverse, AHostPortNobodyListensOnClosesThePhonesConnectionAtOnce) {
  SKIP_WITHOUT_ADB();
  ConnectedPhone phone;
  ASSERT_EQ(phone.On({"reverse", "tcp:7310", "tcp:" + std::to_string(FreePort())}).status, 0);
  Captured closed = phone.On({"shell", "connect_probe tcp:7310"}, "anyone?\n");
  EXPECT_EQ(closed.status, 0) << closed.out;
  EXPECT_EQ(closed.out, "");
  // Closed on the host's refusal, not given up for want of an answer.
  EXPECT_EQ(phone.log().find("did not answer"), std::string::npos) << phone.log();
}

TEST(AdbReverse, ForwardsEndWithTheBootAndWithTheConnection) {
  SKIP_WITHOUT_ADB();
  ConnectedPhone phone;
  HostEcho echo;
  ASSERT_EQ(phone.On({"reverse", "tcp:7320", echo.address()}).status, 0);
  ASSERT_EQ(phone.served().Phonesim({"reboot"}).status, 0);
  EXPECT_EQ(phone.On({"wait-for-device", "reverse", "--list"}).out, "\n");
  EXPECT_EQ(phone.On({"shell", "connect_probe tcp:7320"}).out, "connect_probe: tcp:7320: Connection refused\n");

  ASSERT_EQ(phone.On({"reverse", "tcp:7321", echo.address()}).status, 0);
  ASSERT_EQ(phone.served().Phonesim({"--", "connect_probe", "tcp:7321"}, "before\n").out, "echo:before\n")
      << phone.log();
  ASSERT_EQ(phone.host.Adb({"disconnect", phone.address()}).status, 0);
  // The phone notices the host gone, then its listener is closed.
  EXPECT_EQ(OnceClosed(phone, "tcp:7321"), "connect_probe: tcp:7321: Connection refused\n");
}

// The next message with `command` for the phone's stream `local` (0: any);
// others are let by.
BareHost::Message Next(BareHost& host, uint32_t command, uint32_t arg1 = 0) {
  BareHost::Message message;
  while (host.Receive(&message, 30))
    if (message.header.command == command && (arg1 == 0 || message.header.arg1 == arg1)) return message;
  ADD_FAILURE() << "no " << CommandName(command) << " came";
  return {};
}

// A "reverse:" request on stream `id` of a bare host: what the phone answered.
std::string Request(BareHost& host, uint32_t id, const std::string& service) {
  host.Send(kOpen, id, 0, service + '\0');
  std::string answer;
  BareHost::Message message;
  while (host.Receive(&message, 30)) {
    if (message.header.arg1 != id) continue;
    if (message.header.command == kClse) break;
    if (message.header.command != kWrte) continue;
    answer += message.payload;
    host.Send(kOkay, id, message.header.arg0);
  }
  return answer;
}

TEST(AdbReverse, WhatAHostMayMakeIsBoundedAndItsRequestsAnsweredAsAPhoneDoes) {
  AdbPhone phone({"--adb-insecure", "--boot-time", "0"});
  BareHost host(phone.port());
  ASSERT_FALSE(host.Handshake().empty());
  uint32_t id = 1;
  for (int port = 7400; port < 7416; ++port)
    ASSERT_EQ(Request(host, id++, "reverse:forward:tcp:" + std::to_string(port) + ";tcp:9"), "OKAY") << port;
  const struct {
    const char* service;
    const char* answer;
  } cases[] = {
      {"reverse:forward:tcp:7416;tcp:9", "FAIL003ecannot bind listener: at most 16 reverse forwards a connection"},
      {"reverse:forward:tcp:7400;tcp:10", "OKAY"},  // a rebind makes no listener
      {"reverse:forward:norebind:tcp:7401;tcp:10", "FAIL001dcannot rebind existing socket"},
      {"reverse:forward:tcp:7416", "FAIL0015bad forward: tcp:7416"},
      {"reverse:forward:tcp:7416;*smartsocket*", "FAIL0023bad forward: tcp:7416;*smartsocket*"},
      {"reverse:killforward:", "FAIL0011bad killforward: "},
      {"reverse:killforward:tcp:7499", "FAIL001dlistener 'tcp:7499' not found"},
      {"reverse:forward-all", "FAIL0020not a reverse forwarding command"},
      {"reverse:killforward:tcp:7415", "OKAY"},
      {"reverse:forward:tcp:7416;tcp:9", "OKAY"},  // room again
      {"reverse:killforward-all", "OKAY"},
      {"reverse:list-forward", "0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Request(host, id++, c.service), c.answer) << c.service;
}

TEST(AdbReverse, StreamsThePhoneOpensFollowTheHostsAnswer) {
  AdbPhone phone({"--adb-insecure", "--boot-time", "0"});
  BareHost host(phone.port());
  ASSERT_FALSE(host.Handshake().empty());
  host.Send(kOpen, 1, 0, std::string("reverse:forward:tcp:7330;tcp:9") + '\0');
  EXPECT_EQ(Next(host, kWrte, 1).payload, "OKAY");
  auto probe = [&](const std::string& input) {
    return std::async(std::launch::async,
                      [&phone, input] { return phone.served().Phonesim({"--", "connect_probe", "tcp:7330"}, input); });
  };

  // Answered: bytes both ways, with the phone's flow control, until the host closes.
  auto answered = probe("ping\n");
  BareHost::Message open = Next(host, kOpen);
  EXPECT_EQ(open.payload, std::string("tcp:9") + '\0');
  EXPECT_EQ(open.header.arg1, 0u);
  const uint32_t id = open.header.arg0;
  ASSERT_NE(id, 0u);
  host.Send(kOkay, 100, id);
  BareHost::Message written = Next(host, kWrte, 100);
  EXPECT_EQ(written.header.arg0, id);
  EXPECT_EQ(written.payload, "ping\n");
  host.Send(kOkay, 100, id);
  host.Send(kWrte, 100, id, "pong\n");
  EXPECT_EQ(Next(host, kOkay, 100).header.arg0, id);
  host.Send(kClse, 100, id);
  Captured got = answered.get();
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "pong\n");

  // Refused by the host: the phone's connection closes.
  auto refused = probe("refused?\n");
  host.Send(kClse, 0, Next(host, kOpen).header.arg0);
  got = refused.get();
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "");

  // Never answered: given up after a while, and a late answer is closed.
  auto unanswered = probe("hello?\n");
  const uint32_t late = Next(host, kOpen).header.arg0;
  got = unanswered.get();
  EXPECT_EQ(got.out, "");
  EXPECT_NE(phone.log().find("phonesim: adb: the host did not answer a reverse forward's connection to tcp:9 within "),
            std::string::npos)
      << phone.log();
  host.Send(kOkay, 101, late);
  EXPECT_EQ(Next(host, kClse, 101).header.arg0, late);

  // The connection goes on: a new one is carried, and a write before the
  // host's own answer is a broken host.
  auto broken = probe("x\n");
  const uint32_t next = Next(host, kOpen).header.arg0;
  EXPECT_GT(next, late);
  host.Send(kWrte, 102, next, "too early");
  EXPECT_TRUE(host.HungUp());
  got = broken.get();
  EXPECT_EQ(got.out, "");
  // Its listener went with it.
  EXPECT_EQ(OnceClosed(phone, "tcp:7330"), "connect_probe: tcp:7330: Connection refused\n");
}

TEST(AdbReverse, AHostThatNeverAnswersHoldsAFewConnectionsOnlyForAWhile) {
  AdbPhone phone({"--adb-insecure", "--boot-time", "0"});
  BareHost host(phone.port());
  ASSERT_FALSE(host.Handshake().empty());
  host.Send(kOpen, 1, 0, std::string("reverse:forward:tcp:7350;tcp:9") + '\0');
  ASSERT_EQ(Next(host, kWrte, 1).payload, "OKAY");
  std::vector<std::future<Captured>> probes;
  for (int i = 0; i < 9; ++i)
    probes.push_back(std::async(std::launch::async, [&phone] {
      return phone.served().Phonesim({"--", "connect_probe", "tcp:7350"}, "hello?\n");
    }));
  // Eight wait for the host's answer; the ninth connection waits on the
  // phone until they are given up.
  std::set<uint32_t> ids;
  for (int i = 0; i < 8; ++i) ids.insert(Next(host, kOpen).header.arg0);
  EXPECT_EQ(ids.size(), 8u);
  const uint32_t ninth = Next(host, kOpen).header.arg0;
  EXPECT_EQ(ids.count(ninth), 0u);
  EXPECT_NE(phone.log().find("did not answer a reverse forward's connection"), std::string::npos);
  host.Send(kClse, 0, ninth);
  for (auto& probe : probes) {
    Captured got = probe.get();
    EXPECT_EQ(got.status, 0) << got.out << got.err;
    EXPECT_EQ(got.out, "");
  }
}

}  // namespace
}  // namespace sim::adb
