/*
 * Logs three buffers of a transmission at debug level: the caller's pattern, the converted
 * per-entry values and the packed 32-bit words. Each dump walks its buffer in groups of eight
 * entries, then one line per leftover entry. Only the pattern and word dumps close with an end
 * line.
 */
#include "debug_dumps.h"

#include "ir_log.h"
#include "ir_messages.h"

namespace {
constexpr int kGroup = 8;
}  // namespace

void DumpPattern(const int* pattern, int pattern_len) {
  int i = 0;
  // The bound i + kGroup <= length keeps a group line from reading past the end. For 10 entries,
  // this gives one group line for entries 0 to 7, then two leftover lines.
  for (; i + kGroup <= pattern_len; i += kGroup) {
    const int* p = pattern + i;
    IR_LOG_DEBUG(kMsgPatternGroup, i, static_cast<const void*>(p), p[0], p[1], p[2], p[3], p[4], p[5],
            p[6], p[7]);
  }
  // A zero or negative length skips both loops, so the pattern dump logs only its end line.
  for (; i < pattern_len; ++i) IR_LOG_DEBUG(kMsgPatternRest, pattern[i]);
  IR_LOG_DEBUG(kMsgPatternEnd);
}

// No closing line follows here, unlike the other two dumps.
void DumpTemp(const int* temp, int count) {
  int i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    const int* t = temp + i;
    IR_LOG_DEBUG(kMsgTempGroup, i, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  }
  for (; i < count; ++i) IR_LOG_DEBUG(kMsgTempRest, temp[i]);
}

// The index is size_t to match the word count, and it is narrowed to int only for the %d in the
// group line.
void DumpWaveBuffer(const uint32_t* words, size_t count) {
  size_t i = 0;
  for (; i + kGroup <= count; i += kGroup) {
    const uint32_t* w = words + i;
    IR_LOG_DEBUG(kMsgWaveGroup, static_cast<int>(i), static_cast<const void*>(w), w[0], w[1], w[2],
            w[3], w[4], w[5], w[6], w[7]);
  }
  for (; i < count; ++i) IR_LOG_DEBUG(kMsgWaveRest, words[i]);
  IR_LOG_DEBUG(kMsgWaveEnd);
}
