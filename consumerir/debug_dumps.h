#pragma once
// Debug dumps of a transmission: one log line per full group of eight
// entries, then one per remaining entry.
#include <cstddef>
#include <cstdint>

void DumpPattern(const int* pattern, int pattern_len);
void DumpTemp(const int* temp, int count);
void DumpWaveBuffer(const uint32_t* words, size_t count);
