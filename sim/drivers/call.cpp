/*
 * Implements the helpers a request handler uses to read its argument and answer through it. Each
 * one goes through Payload::Follow, which reads a pointer from the ioctl record and resolves the
 * caller's buffer, or throws Fault{EFAULT}, which Serve turns into result -1. Reads put the word
 * into trace.in, answers write the resolved buffer and set trace.out, and scripted answers take
 * the next sample of the request being served.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "driver.h"
#include "driver_state.h"
#include "scripted.h"

namespace sim {

Payload Payload::Follow(size_t offset, size_t length) const {
  // At least 8 bytes must follow offset: with data_len 8, offset 0 passes and offset 4 faults,
  // since 4 + 8 > 8. A zero length also faults, even with a valid address.
  if (data_ == nullptr || static_cast<size_t>(data_->data_len) < offset + sizeof(uint64_t))
    throw Fault{EFAULT};
  uint64_t address = 0;
  memcpy(&address, data_->data + offset, sizeof address);
  if (address == 0 || length == 0) throw Fault{EFAULT};
  UMockdevIoctlData* child = resolve_(data_, offset, length);
  if (child == nullptr) throw Fault{EFAULT};
  return Payload(child, resolve_);
}

int32_t Call::ReadWord() const {
  int32_t word;
  memcpy(&word, argument.Follow(0, sizeof word).bytes(), sizeof word);
  return word;
}

void Call::SetWord(const std::string& key) {
  int32_t word = ReadWord();
  trace.in = std::to_string(word);
  state.SetInt(key, word);
}

void Call::Answer(const void* bytes, size_t length) {
  memcpy(argument.Follow(0, length).bytes(), bytes, length);
}

void Call::AnswerWords(const std::vector<int32_t>& words) {
  Answer(words.data(), words.size() * sizeof(int32_t));
  trace.out = WordsText(words.data(), words.size());
}

void Call::AnswerText(const std::string& text) {
  // Text longer than 127 characters is cut off; the zero-filled buffer is always copied whole, so
  // the caller gets exactly kSensorTextBytes.
  char buffer[kSensorTextBytes] = {};
  snprintf(buffer, sizeof buffer, "%s", text.c_str());
  Answer(buffer, sizeof buffer);
  trace.out = buffer;
}

void Call::AnswerSampleWord() {
  Sample sample = samples.Next(request);
  // A sample without words answers 0 instead of faulting.
  int32_t word = static_cast<int32_t>(sample.words.empty() ? 0 : sample.words[0]);
  Answer(&word, sizeof word);
  trace.out = std::to_string(word);
}

void Call::AnswerSampleWords(size_t count) {
  Sample sample = samples.Next(request);
  // Missing words become 0 and extra ones are dropped: count 3 with the sample {5} answers 5,0,0.
  std::vector<int32_t> words(count, 0);
  for (size_t i = 0; i < count && i < sample.words.size(); ++i)
    words[i] = static_cast<int32_t>(sample.words[i]);
  AnswerWords(words);
}

void Call::AnswerSampleText() {
  Sample sample = samples.Next(request);
  if (sample.is_text) {
    AnswerText(sample.text);
    return;
  }
  auto word = [&](size_t i) { return i < sample.words.size() ? sample.words[i] : 0; };
  // Negative words wrap through the uint32_t cast: {-1, 16} gives "ffffffff 10 0".
  AnswerText(HexText(word(0), word(1), word(2)));
}

std::string WordsText(const int32_t* words, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(words[i]);
  return text;
}

std::string HexText(int64_t x, int64_t y, int64_t z) {
  char text[kSensorTextBytes];
  snprintf(text, sizeof text, "%x %x %x", static_cast<uint32_t>(x), static_cast<uint32_t>(y),
           static_cast<uint32_t>(z));
  return text;
}

}  // namespace sim
