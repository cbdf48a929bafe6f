// The trace page (phonesim trace --html), with any bytes as the trace text
// of one run, or of two runs split by a form feed. Invariants: recorded text
// never becomes markup, so the page holds exactly one mark per entry, one
// property mark per property change and one script, its own; the first
// difference it marks is FirstDifference's, in each run that has that
// request.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sim/trace_file.h"
#include "sim/trace_html.h"

namespace {

size_t Count(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\f');
  const sim::TraceView run = sim::MakeTraceView("run", sim::ParseTrace(bytes.substr(0, split)));
  std::optional<sim::TraceView> other;
  if (split != std::string::npos) other = sim::MakeTraceView("other", sim::ParseTrace(bytes.substr(split + 1)));
  const std::string page = sim::RenderTraceHtml(run, other ? &*other : nullptr);

  const size_t entries = run.entries.size() + (other ? other->entries.size() : 0);
  const size_t changes = run.properties.size() + (other ? other->properties.size() : 0);
  FUZZ_CHECK(Count(page, "<g class=\"mark ") == entries, "%zu marks for %zu entries",
             Count(page, "<g class=\"mark "), entries);
  FUZZ_CHECK(Count(page, "<g class=\"property\">") == changes, "%zu property marks for %zu changes",
             Count(page, "<g class=\"property\">"), changes);
  FUZZ_CHECK(Count(page, "<script") == 1, "%zu scripts", Count(page, "<script"));
  if (!other) return 0;
  const std::optional<sim::Difference> d = sim::FirstDifference(run, *other);
  const size_t marked = !d ? 0 : (d->run_entry != sim::Difference::kNone) + (d->compare_entry != sim::Difference::kNone);
  FUZZ_CHECK(Count(page, " differs\" data-index=\"") == marked, "%zu marked, %zu expected",
             Count(page, " differs\" data-index=\""), marked);
  if (d && d->run_entry != sim::Difference::kNone)
    FUZZ_CHECK(page.find(" differs\" data-index=\"" + std::to_string(d->run_entry) + "\"") != std::string::npos,
               "entry %zu not marked", d->run_entry);
  return 0;
}
