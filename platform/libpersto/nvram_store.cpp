/*
 * Looks up the fixed layout of a LID, builds that LID's record path under the state directory, and
 * collects the fault rules for one LID from the optional faults file. When that file cannot be
 * opened, every field keeps its default, which means no fault.
 */
#include "nvram_store.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace nvram_store {

const Layout* FindLayout(int lid) {
  for (const Layout& layout : kLayouts)
    if (layout.lid == lid) return &layout;
  return nullptr;
}

std::string RecordPath(const std::string& state_dir, int lid) {
  return state_dir + "/" + kDirectory + "/" + std::to_string(lid) + ".bin";
}

Faults ReadFaults(const std::string& state_dir, int lid) {
  Faults faults;
  FILE* file = fopen((state_dir + "/" + kFaultsFile).c_str(), "re");
  if (file == nullptr) return faults;
  char line[256];
  while (fgets(line, sizeof line, file) != nullptr) {
    char first[32] = "", word[32] = "";
    long number = 0;
    // Lines with fewer than two words and lines starting with '#' are skipped; size and count
    // rules also need the numeric third field.
    int fields = sscanf(line, "%31s %31s %ld", first, word, &number);
    if (fields < 2 || first[0] == '#') continue;
    if (strcmp(first, "backup") == 0) {
      if (strcmp(word, "fail") == 0) faults.backup_fail = true;
      continue;
    }
    char* end = nullptr;
    long rule_lid = strtol(first, &end, 10);
    // The first word must be a whole number. Repeated rules for one LID accumulate, and for size
    // and count the last one wins.
    if (*end != '\0' || rule_lid != lid) continue;
    if (strcmp(word, "deny") == 0) faults.deny = true;
    else if (strcmp(word, "unreadable") == 0) faults.unreadable = true;
    else if (strcmp(word, "unwritable") == 0) faults.unwritable = true;
    else if (strcmp(word, "short") == 0) faults.short_record = true;
    else if (strcmp(word, "size") == 0 && fields == 3) faults.size = static_cast<int>(number);
    else if (strcmp(word, "count") == 0 && fields == 3) faults.count = static_cast<int>(number);
  }
  fclose(file);
  return faults;
}

}  // namespace nvram_store
