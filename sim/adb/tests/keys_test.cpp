// Trusted keys: the public key format, signatures over AUTH tokens, and the
// phone's adb_keys file.
#include "keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_key.h"

namespace sim::adb {
namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(AdbKeys, AcceptsOnlyTheKeysOwnSignatureOverTheToken) {
  TestKey signer, other;
  std::unique_ptr<PublicKey> key = PublicKey::FromLine(signer.line + "\n");
  ASSERT_NE(key, nullptr);
  std::string token(20, '\0');
  for (size_t i = 0; i < token.size(); ++i) token[i] = static_cast<char>(i * 13 + 1);
  std::string signature = signer.Sign(token);
  EXPECT_TRUE(key->Signed(Bytes(token), token.size(), signature));
  std::string other_token = token;
  other_token[19] ^= 1;
  EXPECT_FALSE(key->Signed(Bytes(other_token), other_token.size(), signature));
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), other.Sign(token)));
  std::string damaged = signature;
  damaged[100] ^= 0x40;
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), damaged));
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), signature.substr(1)));
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), ""));
}

TEST(AdbKeys, RefusesLinesThatHoldNoKey) {
  TestKey signer;
  std::string base64 = signer.line.substr(0, signer.line.find(' '));
  std::string cut = base64.substr(0, base64.size() - 4);
  std::string bad_char = base64;
  bad_char[10] = '*';
  for (const std::string& line : {std::string(), std::string("QUFBQQ== x@y"), cut, bad_char,
                                   std::string("ssh-rsa AAAAB3NzaC1yc2E x@y"), base64.substr(1)})
    EXPECT_EQ(PublicKey::FromLine(line), nullptr) << line;
}

// A phone state folder for one test, removed at the end.
struct KeysFolder {
  std::string state;
  KeysFolder() {
    char pattern[] = "/tmp/adb-keys.XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    state = pattern;
  }
  ~KeysFolder() { std::filesystem::remove_all(state); }
};

TEST(AdbKeys, TrustsKeysAddedToThePhonesListInAFileOnlyItsOwnerReads) {
  TestKey first, second;
  KeysFolder folder;
  const std::string& state = folder.state;
  std::string token(20, 't');
  EXPECT_FALSE(SignedByListedKey(ReadKeyList(state), Bytes(token), token.size(), first.Sign(token)));
  std::string error;
  ASSERT_TRUE(TrustKey(state, first.line + "\n", &error)) << error;
  KeyList one = ReadKeyList(state);
  ASSERT_TRUE(TrustKey(state, second.line, &error)) << error;
  EXPECT_FALSE(TrustKey(state, "not a key\n", &error));
  EXPECT_EQ(error, "not an adb public key (base64 of a 2048-bit RSA key structure, then a comment)");
  KeyList both = ReadKeyList(state);
  EXPECT_EQ(both.problem, "");
  EXPECT_TRUE(SignedByListedKey(both, Bytes(token), token.size(), first.Sign(token)));
  EXPECT_TRUE(SignedByListedKey(both, Bytes(token), token.size(), second.Sign(token)));
  EXPECT_EQ(both.keys, (std::vector<std::string>{KeyText(first.line), KeyText(second.line)}));
  // Each trust replaces the file whole; trusting a listed key again makes it
  // the last one, listed once.
  EXPECT_NE(both.version, one.version);
  ASSERT_TRUE(TrustKey(state, first.line + "\n", &error)) << error;
  KeyList again = ReadKeyList(state);
  EXPECT_EQ(again.keys, (std::vector<std::string>{KeyText(second.line), KeyText(first.line)}));
  EXPECT_NE(again.version, both.version);
  struct stat about;
  ASSERT_EQ(stat(KeysPath(state).c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 07777, 0600u);
  // A file from before, readable by all, becomes its owner's only when the
  // phone starts.
  ASSERT_EQ(chmod(KeysPath(state).c_str(), 0644), 0);
  KeepKeysPrivate(state);
  ASSERT_EQ(stat(KeysPath(state).c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 07777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KeysPath(state)).parent_path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"adb_keys"});  // no temporary left
}

TEST(AdbKeys, RefusesAKeysFileThatIsNoRegularFileWithoutWaitingOnIt) {
  TestKey key;
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* problem;  // after the path
  } cases[] = {
      {"a FIFO nobody writes", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       " is a FIFO, not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       " is a folder, not a regular file"},
      {"a symbolic link to a file of keys",
       [](const std::string& path) {
         std::ofstream(path + ".real") << "x\n";
         std::filesystem::create_symlink(path + ".real", path);
       },
       " is a symbolic link, not a regular file"},
      {"a file too long",
       [](const std::string& path) { std::ofstream(path) << std::string(kMaxKeysFileSize + 1, '\n'); },
       " is longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    KeysFolder folder;
    std::string path = KeysPath(folder.state);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    c.make(path);
    // In a child, so that a read that waits fails the case instead of
    // hanging the test.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);
      KeepKeysPrivate(folder.state);
      KeyList list = ReadKeyList(folder.state);
      std::string error;
      bool trusted = TrustKey(folder.state, key.line, &error);
      _exit(list.problem == path + c.problem && list.keys.empty() && !trusted &&
                    error == "cannot trust a key: " + path + c.problem
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": status " << status;
  }
}

}  // namespace
}  // namespace sim::adb
