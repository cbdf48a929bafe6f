// The login as a sequence of the host's messages and changes of the key
// list: who is let in, who waits, who is dropped.
#include "login.h"

#include <gtest/gtest.h>

#include "test_key.h"

namespace sim::adb {
namespace {

using Answer = Login::Answer;

// What happens in a case, one step at a time.
enum class Step {
  kConnect,          // CNXN: a token is sent
  kSignListed,       // a listed key signs the token it was sent
  kSignOldToken,     // the listed key signs the token before
  kSignUnlisted,     // a key not listed signs the token
  kOfferListed,      // the host offers the listed key
  kOfferUnlisted,    // the host offers the key not listed
  kTrustListed,      // adb-trust of the listed key (the file replaced, that key last)
  kTrustUnlisted,    // adb-trust of the other key
  kTrustThird,       // adb-trust of a third key
  kFileBecomesFifo,  // the file refused
  kRecheck,          // the waiting host looked at again, the list as it is
};

struct Keys {
  TestKey listed, unlisted, third;
};

Keys& SharedKeys() {
  static Keys keys;
  return keys;
}

TEST(AdbLogin, LetsInBySignatureOrByATrustTakenAfterTheOffer) {
  Keys& keys = SharedKeys();
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Answer last;  // the answer to the last step
  } cases[] = {
      {"a listed key's signature of the token", {Step::kConnect, Step::kSignListed}, Answer::kLetIn},
      {"a signature by a key not listed", {Step::kConnect, Step::kSignUnlisted}, Answer::kSendToken},
      {"a signature of the token before", {Step::kConnect, Step::kSignUnlisted, Step::kSignOldToken},
       Answer::kSendToken},
      {"a signature before any token", {Step::kSignListed}, Answer::kDrop},
      {"the listed key offered", {Step::kConnect, Step::kOfferListed}, Answer::kNothing},
      {"the listed key offered, looked at again", {Step::kConnect, Step::kOfferListed, Step::kRecheck},
       Answer::kNothing},
      {"the listed key offered, another key trusted",
       {Step::kConnect, Step::kOfferListed, Step::kTrustThird, Step::kRecheck},
       Answer::kNothing},
      {"the listed key offered, then trusted again",
       {Step::kConnect, Step::kOfferListed, Step::kTrustListed, Step::kRecheck},
       Answer::kLetIn},
      {"a key not listed offered, then trusted",
       {Step::kConnect, Step::kOfferUnlisted, Step::kTrustUnlisted, Step::kRecheck},
       Answer::kLetIn},
      {"a key not listed offered, another trusted",
       {Step::kConnect, Step::kOfferUnlisted, Step::kTrustThird, Step::kRecheck},
       Answer::kNothing},
      {"a key trusted before its offer, the file replaced since by another's trust",
       {Step::kConnect, Step::kTrustUnlisted, Step::kOfferUnlisted, Step::kTrustThird, Step::kRecheck},
       Answer::kNothing},
      {"a key offered while the file is a FIFO, another trusted",
       {Step::kConnect, Step::kFileBecomesFifo, Step::kOfferListed, Step::kTrustThird, Step::kRecheck},
       Answer::kNothing},
      {"a key offered while the file is a FIFO, then trusted",
       {Step::kConnect, Step::kFileBecomesFifo, Step::kOfferListed, Step::kTrustListed, Step::kRecheck},
       Answer::kLetIn},
      {"the listed key signs once the file is a FIFO",
       {Step::kConnect, Step::kFileBecomesFifo, Step::kSignListed}, Answer::kSendToken},
  };
  for (const Case& c : cases) {
    Login login;
    // The key list starts with the listed key and is replaced whole at
    // every trust, as adb-trust replaces the file.
    KeyList list;
    list.keys = {KeyText(keys.listed.line)};
    list.version.inode = 1;
    std::string tokens[2] = {std::string(kTokenSize, 'a'), std::string(kTokenSize, 'b')};
    int next = 0;
    std::string sent, before;
    auto token = [&] {
      const std::string& fresh = tokens[next++ % 2];
      return reinterpret_cast<const uint8_t*>(fresh.data());
    };
    auto trust = [&](const TestKey& key) {
      if (!list.problem.empty()) list.keys.clear();
      list.problem.clear();
      std::erase(list.keys, KeyText(key.line));
      list.keys.push_back(KeyText(key.line));
      ++list.version.inode;
    };
    auto take_token = [&](Answer answer) {
      if (answer == Answer::kSendToken) {
        before = sent;
        sent.assign(reinterpret_cast<const char*>(login.token()), kTokenSize);
      }
      return answer;
    };
    Answer answer = Answer::kNothing;
    for (Step step : c.steps) {
      switch (step) {
        case Step::kConnect: answer = take_token(login.Connected(token())); break;
        case Step::kSignListed:
          answer = take_token(login.Auth(kAuthSignature, keys.listed.Sign(sent), list, token()));
          break;
        case Step::kSignOldToken:
          answer = take_token(login.Auth(kAuthSignature, keys.listed.Sign(before), list, token()));
          break;
        case Step::kSignUnlisted:
          answer = take_token(login.Auth(kAuthSignature, keys.unlisted.Sign(sent), list, token()));
          break;
        case Step::kOfferListed:
          answer = login.Auth(kAuthPublicKey, keys.listed.line + '\0', list, token());
          break;
        case Step::kOfferUnlisted:
          answer = login.Auth(kAuthPublicKey, keys.unlisted.line + '\0', list, token());
          break;
        case Step::kTrustListed: trust(keys.listed); break;
        case Step::kTrustUnlisted: trust(keys.unlisted); break;
        case Step::kTrustThird: trust(keys.third); break;
        case Step::kFileBecomesFifo:
          list.keys.clear();
          list.problem = "adb_keys is a FIFO, not a regular file";
          ++list.version.inode;
          break;
        case Step::kRecheck: answer = login.Recheck(list); break;
      }
    }
    EXPECT_EQ(static_cast<int>(answer), static_cast<int>(c.last)) << c.what;
  }
}

TEST(AdbLogin, DropsAHostThatTriesTooOften) {
  Keys& keys = SharedKeys();
  Login login;
  std::string token(kTokenSize, 't');
  const auto* bytes = reinterpret_cast<const uint8_t*>(token.data());
  KeyList list;
  list.keys = {KeyText(keys.listed.line)};
  ASSERT_EQ(login.Connected(bytes), Answer::kSendToken);
  int answered = 0;
  Answer answer = Answer::kSendToken;
  while (answer == Answer::kSendToken && answered < 100) {
    answer = login.Auth(kAuthSignature, keys.unlisted.Sign(token), list, bytes);
    ++answered;
  }
  EXPECT_EQ(answer, Answer::kDrop);
  EXPECT_EQ(answered, 17);  // sixteen tries, then the connection goes
  EXPECT_STREQ(login.problem(), "too many AUTH messages");
  // Even a good signature now.
  EXPECT_EQ(login.Auth(kAuthSignature, keys.listed.Sign(token), list, bytes), Answer::kDrop);
}

}  // namespace
}  // namespace sim::adb
