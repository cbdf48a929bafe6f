// Who gets into a phone served with authentication on, from hosts that
// speak the wire by hand: a signature by a listed key lets a host in; an
// offered key, listed or not, never does by itself; another local user
// neither reads the phone's keys nor gets in; a keys file made a FIFO
// hangs nothing.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "adb_testing.h"
#include "state/state_files.h"

namespace sim::adb {
namespace {

// Whether the messages let the host in.
bool LetIn(const std::vector<BareHost::Message>& messages) {
  for (const BareHost::Message& message : messages)
    if (message.header.command == kCnxn) return true;
  return false;
}

TEST(AdbAuth, LetsInOnlyASignatureOfItsTokenByAListedKeyNeverAnOfferedKey) {
  TrustingPhone phone;
  TestKey other;
  struct Case {
    const char* what;
    // What the host sends after its CNXN, given the token it got.
    std::function<std::vector<std::pair<uint32_t, std::string>>(const std::string& token)> auth;
    bool let_in;
  } cases[] = {
      {"a signature of the token by the listed key",
       [&](const std::string& token) {
         return std::vector<std::pair<uint32_t, std::string>>{{kAuthSignature, phone.trusted.Sign(token)}};
       },
       true},
      {"a signature by a key not listed, then the listed key offered",
       [&](const std::string& token) {
         return std::vector<std::pair<uint32_t, std::string>>{{kAuthSignature, other.Sign(token)},
                                                               {kAuthPublicKey, phone.trusted.line + '\0'}};
       },
       false},
      {"the listed key offered, with no signature",
       [&](const std::string&) {
         return std::vector<std::pair<uint32_t, std::string>>{{kAuthPublicKey, phone.trusted.line + '\0'}};
       },
       false},
      {"the listed key's signature of another token, then the listed key offered",
       [&](const std::string&) {
         return std::vector<std::pair<uint32_t, std::string>>{
             {kAuthSignature, phone.trusted.Sign(std::string(kTokenSize, 'x'))},
             {kAuthPublicKey, phone.trusted.line + '\0'}};
       },
       false},
      {"a key not listed offered", [&](const std::string&) {
         return std::vector<std::pair<uint32_t, std::string>>{{kAuthPublicKey, other.line + '\0'}};
       },
       false},
  };
  // All at once: the hosts left waiting are dropped at the same time.
  std::vector<std::unique_ptr<BareHost>> hosts;
  for (const Case& c : cases) {
    hosts.push_back(std::make_unique<BareHost>(phone.phone.port()));
    BareHost& host = *hosts.back();
    host.Send(kCnxn, kVersion, kMaxPayload, "host::features=shell_v2");
    BareHost::Message token;
    ASSERT_TRUE(host.Receive(&token)) << c.what;
    ASSERT_EQ(token.header.command, kAuth) << c.what;
    for (const auto& [type, payload] : c.auth(token.payload)) host.Send(kAuth, type, 0, payload);
  }
  for (size_t i = 0; i < hosts.size(); ++i) {
    const Case& c = cases[i];
    BareHost& host = *hosts[i];
    if (c.let_in) {
      BareHost::Message banner;
      ASSERT_TRUE(host.Receive(&banner)) << c.what;
      EXPECT_EQ(CommandName(banner.header.command), "CNXN") << c.what;
      EXPECT_NE(banner.payload.find("device::"), std::string::npos) << c.what;
      continue;
    }
    // Never let in: the phone asks again or says nothing, then drops the
    // host when its login time is over.
    std::vector<BareHost::Message> messages;
    EXPECT_TRUE(host.ReceiveUntilHungUp(&messages, 60)) << c.what;
    EXPECT_FALSE(LetIn(messages)) << c.what;
    for (const BareHost::Message& message : messages)
      EXPECT_EQ(CommandName(message.header.command), "AUTH") << c.what;
  }
  std::string log = ReadWholeFile(phone.phone.served().state_dir() + "/control/log");
  EXPECT_NE(log.find("phonesim: adb: dropping a connection: its host was not in within 10 s"), std::string::npos)
      << log;
}

TEST(AdbAuth, AnotherLocalUserCanNeitherReadTheKeysNorGetIn) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as another local user here";
  TrustingPhone phone;
  // A user id nobody has, with the world's view of the state folder: every
  // folder on the way may be passed.
  uid_t stranger = 47000;
  while (getpwuid(stranger) != nullptr) ++stranger;
  for (std::filesystem::path folder = std::filesystem::path(phone.keys_path()).parent_path();
       folder.string().size() >= phone.phone.served().state_dir().size(); folder = folder.parent_path())
    chmod(folder.c_str(), 0755);
  struct stat keys;
  ASSERT_EQ(stat(phone.keys_path().c_str(), &keys), 0);
  EXPECT_EQ(keys.st_mode & 07777, 0600u);

  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string said;
    if (setgroups(0, nullptr) != 0 || setresgid(stranger, stranger, stranger) != 0 ||
        setresuid(stranger, stranger, stranger) != 0)
      _exit(2);
    int fd = open(phone.keys_path().c_str(), O_RDONLY | O_NONBLOCK);
    said += fd < 0 && errno == EACCES ? "keys refused;" : "keys read;";
    // The public key, which it may well know, offered; and its own key's
    // signature.
    TestKey own;
    BareHost offer(phone.phone.port());
    offer.Send(kCnxn, kVersion, kMaxPayload, "host::");
    BareHost::Message token;
    bool asked = offer.Receive(&token) && token.header.command == kAuth;
    offer.Send(kAuth, kAuthSignature, 0, own.Sign(token.payload));
    offer.Send(kAuth, kAuthPublicKey, 0, phone.trusted.line + '\0');
    std::vector<BareHost::Message> messages;
    bool hung_up = offer.ReceiveUntilHungUp(&messages, 60);
    said += asked && hung_up && !LetIn(messages) ? "not let in" : "let in or never dropped";
    if (write(report[1], said.data(), said.size()) < 0) _exit(3);
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char chunk[256];
  ssize_t n;
  while ((n = read(report[0], chunk, sizeof chunk)) > 0) said.append(chunk, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, "keys refused;not let in");
}

TEST(AdbAuth, AKeysFileThatIsAFifoHangsNeitherAdbTrustNorThePhone) {
  TrustingPhone phone;
  std::string keys = phone.keys_path();
  ASSERT_EQ(unlink(keys.c_str()), 0);
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  std::string pub = phone.pub();
  // adb-trust answers at once (a timeout fails the case instead of hanging it).
  Captured trust =
      RunHost({"timeout", "20", PhonesimPath(), "--state", phone.phone.served().state_dir(), "adb-trust", pub});
  EXPECT_EQ(trust.status, 125) << trust.err;  // a failure, not a usage error
  EXPECT_EQ(trust.err, "phonesim: cannot trust a key: " + keys + " is a FIFO, not a regular file\n");
  // The phone answers a signature with a new token: no key is trusted now.
  BareHost refused(phone.phone.port());
  BareHost::Message answer = refused.SignIn([&](const std::string& token) { return phone.trusted.Sign(token); });
  EXPECT_EQ(CommandName(answer.header.command), "AUTH");
  EXPECT_EQ(answer.header.arg0, kAuthToken);
  std::string log_path = phone.phone.served().state_dir() + "/control/log";
  std::string line = "phonesim: adb: no key is trusted: " + keys + " is a FIFO, not a regular file\n";
  std::string log;
  for (int i = 0; i < 400 && (log = ReadWholeFile(log_path)).find(line) == std::string::npos; ++i) usleep(25000);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Once the FIFO is gone the key is trusted again.
  ASSERT_EQ(unlink(keys.c_str()), 0);
  trust = phone.phone.served().Phonesim({"adb-trust", pub});
  EXPECT_EQ(trust.status, 0) << trust.err;
  BareHost back(phone.phone.port());
  answer = back.SignIn([&](const std::string& token) { return phone.trusted.Sign(token); });
  EXPECT_EQ(CommandName(answer.header.command), "CNXN");
}

}  // namespace
}  // namespace sim::adb
