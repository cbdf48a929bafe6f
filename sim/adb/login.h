#pragma once
// How a host gets in, as a phone's daemon lets it in: the phone sends a
// token, the host signs it, and the signature counts only when a key listed
// in the phone's adb_keys verifies it. A host that offers its public key
// instead waits, unauthorized, for the phone's user to trust that key
// (`phonesim adb-trust` of it, taken after the offer); the offer by itself,
// of a listed key or any other, lets nobody in. Nothing here does I/O: the
// connection feeds it the host's AUTH messages and the key list, and does
// what it answers, so it can be fed anything.
#include <stdint.h>

#include <string>

#include "keys.h"
#include "wire.h"

namespace sim::adb {

// AUTH messages a host may send before it is in: a host signs once with
// each of its keys, then offers one.
inline constexpr int kMaxAuthMessages = 16;

class Login {
 public:
  enum class Answer {
    kNothing,    // go on waiting
    kSendToken,  // ask the host to sign token()
    kLetIn,      // the host is authenticated: send the banner
    kDrop,       // end the connection (problem() says why)
  };

  // The host's CNXN: `token` (random bytes) is the one it is asked to sign.
  Answer Connected(const uint8_t token[kTokenSize]);
  // An AUTH message. `keys`: the phone's list as it is now; `next_token`:
  // random bytes, the token that follows a signature that failed.
  Answer Auth(uint32_t type, const std::string& payload, const KeyList& keys, const uint8_t next_token[kTokenSize]);
  // While the host waits with its key offered: the list as it is now. The
  // host is let in once its key was trusted after the offer: listed now
  // when it was not, or the last key of a file replaced since.
  Answer Recheck(const KeyList& keys);

  const uint8_t* token() const { return token_; }
  bool waiting() const { return !offered_.empty(); }
  const char* problem() const { return problem_; }

 private:
  Answer Drop(const char* why);

  uint8_t token_[kTokenSize] = {};
  bool asked_ = false;  // a token was sent and not yet used
  int auth_messages_ = 0;
  std::string offered_;  // the offered key's text
  bool listed_when_offered_ = false;
  bool read_when_offered_ = false;  // the list could be read then
  KeyList::Version file_when_offered_;
  const char* problem_ = nullptr;
};

}  // namespace sim::adb
