// getprop: the phone's properties as its own getprop shows them.
#include <stdio.h>

#include "commands.h"
#include "property_store.h"

namespace phone_commands {

// With no arguments it lists each key that reads successfully; with one or two it prints a single
// value.
int Getprop(const std::string& state_dir, const std::vector<std::string>& args) {
  if (args.size() > 2) {
    fputs("usage: getprop [NAME [DEFAULT]]\n", stderr);
    return 1;
  }
  std::string text;
  if (args.empty()) {
    for (const std::string& key : property_store::Keys(state_dir)) {
      std::string value;
      if (property_store::Read(state_dir, key.c_str(), &value)) text += "[" + key + "]: [" + value + "]\n";
    }
  } else {
    std::string value;
    // An unset and an empty property are handled alike: "getprop x y" with x empty prints "y".
    if (!property_store::Read(state_dir, args[0].c_str(), &value) || value.empty())
      value = args.size() == 2 ? args[1] : std::string();
    text = value + "\n";
  }
  // Status 1 when writing or flushing fails, for example on a closed pipe.
  return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace phone_commands
