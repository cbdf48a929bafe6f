// The simulated phone's scenario parser, with any text as a scenario file.
// Invariants: a line either gives a directive, is blank or a comment, or is
// refused with std::invalid_argument (any other exception escapes and is
// reported); a directive names a request the drivers know where it must, and
// samples have at least one word or are a text; a "set" and a "boot_mode"
// directive written back with quoted words parse to the same directive.

#include <optional>
#include <stdexcept>
#include <string>

#include "drivers/nodes.h"
#include "drivers/scenario.h"
#include "fuzz_check.h"

namespace {

std::string Quoted(const std::string& word) {
  std::string text = "\"";
  for (char c : word) {
    if (c == '\n') text += "\\n";
    else if (c == '\t') text += "\\t";
    else if (c == '"' || c == '\\') text += std::string("\\") + c;
    else text += c;
  }
  return text + "\"";
}

std::optional<sim::Directive> Parse(const std::string& line) {
  try {
    return sim::ParseScenarioLine(line);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

void CheckLine(const std::string& line) {
  const std::optional<sim::Directive> directive = Parse(line);
  if (!directive) return;
  switch (directive->kind) {
    case sim::Directive::kSamples:
      FUZZ_CHECK(sim::KnownRequestName(directive->name), "samples of %s", directive->name.c_str());
      FUZZ_CHECK(!directive->samples.empty(), "samples without a sample");
      for (const sim::Sample& sample : directive->samples)
        FUZZ_CHECK(sample.is_text || !sample.words.empty(), "a sample without words");
      break;
    case sim::Directive::kFail:
      FUZZ_CHECK(sim::KnownRequestName(directive->name), "failure of %s", directive->name.c_str());
      break;
    case sim::Directive::kSet: {
      const std::optional<sim::Directive> again = Parse("set " + Quoted(directive->name) + " " + Quoted(directive->value));
      FUZZ_CHECK(again && again->kind == sim::Directive::kSet && again->name == directive->name &&
                     again->value == directive->value,
                 "set %s %s does not read back", directive->name.c_str(), directive->value.c_str());
      break;
    }
    case sim::Directive::kBootMode: {
      FUZZ_CHECK(!directive->no_boot_mode || directive->value == "none", "no boot mode from %s", directive->value.c_str());
      const std::optional<sim::Directive> again = Parse("boot_mode " + Quoted(directive->value));
      FUZZ_CHECK(again && again->kind == sim::Directive::kBootMode && again->value == directive->value &&
                     !again->no_boot_mode,
                 "boot_mode %s does not read back quoted", directive->value.c_str());
      break;
    }
    case sim::Directive::kRespond:
    case sim::Directive::kAbsent:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    CheckLine(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
