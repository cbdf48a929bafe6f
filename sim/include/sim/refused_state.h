#pragma once
// What a phone's state refuses, nothing changed: a folder that is not a
// phone's, another user's phone, a phone served or held by another process.
// The command may work once the state is as asked (phonesim: exit status 123).
#include <stdexcept>

namespace sim {

class RefusedState : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sim
