/*
 * Collects requests that drivers did not know and turns them into messages. Note and NoteWrite
 * both go through Count, which merges repeats of the same node, number and kind into one entry
 * with a count. A vector keeps the entries in order of first arrival. Texts describes each entry,
 * naming the node that does know a request number if there is one, and Take does the same and then
 * forgets the entries.
 */
#include "unknown_requests.h"

#include <stdio.h>

#include "nodes.h"

namespace sim {

std::string RequestNumberText(uint32_t number) {
  char text[16];
  snprintf(text, sizeof text, "0x%x", number);
  return text;
}

void UnknownRequestLog::Note(const std::string& node, uint32_t number) { Count(node, number, false); }

// A write is stored with number 0, so writes are told apart only by node.
void UnknownRequestLog::NoteWrite(const std::string& node) { Count(node, 0, true); }

void UnknownRequestLog::Count(const std::string& node, uint32_t number, bool write) {
  // A linear search: a repeat of a node, number and kind already seen only raises that entry's
  // count, keeping its first position.
  for (Seen& entry : seen_) {
    if (entry.node == node && entry.number == number && entry.write == write) {
      ++entry.times;
      return;
    }
  }
  seen_.push_back({node, number, write, 1});
}

std::vector<std::string> UnknownRequestLog::Texts() const {
  std::vector<std::string> texts;
  for (const Seen& entry : seen_) {
    std::string what;
    if (entry.write) {
      what = "write() on " + entry.node + ", which takes no writes";
    } else {
      what = "unknown request " + RequestNumberText(entry.number);
      if (const NodeDriver* owner = OwnerOf(entry.number))
        what += std::string(" (") + FindRequest(*owner, entry.number)->name + " of " + owner->path + ")";
      what += " on " + entry.node;
    }
    const NodeDriver* node = FindNode(entry.node);
    // For example: ", 1 time; NODE knows ..." or ", 3 times; NODE knows ...". An unfound node is
    // said to know "nothing".
    texts.push_back(what + ", " + std::to_string(entry.times) + (entry.times == 1 ? " time" : " times") + "; " +
                    entry.node + " knows " + (node != nullptr ? KnownRequests(*node) : "nothing"));
  }
  return texts;
}

std::vector<std::string> UnknownRequestLog::Take() {
  std::vector<std::string> texts = Texts();
  seen_.clear();
  return texts;
}

}  // namespace sim
