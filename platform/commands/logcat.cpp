// The phone's logcat, in its /system/bin.
#include "commands.h"
#include "phone_state.h"

int main(int argc, char** argv) {
  return phone_commands::Logcat(phone_state::Directory(), std::vector<std::string>(argv + 1, argv + argc));
}
