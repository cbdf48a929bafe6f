/*
 * Decides what a connection does while its host logs in. Connected stores the token and arms Auth.
 * Auth checks a signature against the listed keys, or records an offered key with a snapshot of
 * the list. Recheck compares later lists with that snapshot.
 */
#include "login.h"

#include <string.h>

#include <algorithm>

namespace sim::adb {

Login::Answer Login::Drop(const char* why) {
  problem_ = why;
  return Answer::kDrop;
}

Login::Answer Login::Connected(const uint8_t token[kTokenSize]) {
  // A host that connects again starts over.
  memcpy(token_, token, kTokenSize);
  asked_ = true;
  offered_.clear();
  return Answer::kSendToken;
}

Login::Answer Login::Auth(uint32_t type, const std::string& payload, const KeyList& keys,
                          const uint8_t next_token[kTokenSize]) {
  if (!asked_) return Drop("an AUTH nobody asked for");
  // Connected does not reset this count, so the seventeenth AUTH in all, reconnects included,
  // drops the host.
  if (++auth_messages_ > kMaxAuthMessages) return Drop("too many AUTH messages");
  if (type == kAuthSignature) {
    if (SignedByListedKey(keys, token_, kTokenSize, payload)) return Answer::kLetIn;
    // A token is signed once: the host tries its next key on a new one.
    memcpy(token_, next_token, kTokenSize);
    return Answer::kSendToken;
  }
  if (type == kAuthPublicKey) {
    std::string key = KeyText(payload);
    if (key.empty()) return Drop("an empty public key");
    offered_ = key;
    // The snapshot lets Recheck tell a key added after the offer from one that was already listed.
    listed_when_offered_ = std::find(keys.keys.begin(), keys.keys.end(), key) != keys.keys.end();
    read_when_offered_ = keys.problem.empty();
    file_when_offered_ = keys.version;
    return Answer::kNothing;
  }
  return Drop("an AUTH of an unknown type");
}

Login::Answer Login::Recheck(const KeyList& keys) {
  if (offered_.empty() || keys.keys.empty()) return Answer::kNothing;
  bool listed = std::find(keys.keys.begin(), keys.keys.end(), offered_) != keys.keys.end();
  // An offered key that was already listed counts only if the file changed since and that key is
  // now its last.
  bool trusted_again = keys.version != file_when_offered_ && keys.keys.back() == offered_;
  bool added = read_when_offered_ && !listed_when_offered_;
  if (listed && (added || trusted_again)) return Answer::kLetIn;
  return Answer::kNothing;
}

}  // namespace sim::adb
