// Drawing a run: a time axis, a lane per node and a mark per trace entry, in
// inline SVG with its CSS in the page.
// One file: the axis, the lanes, the marks and the page around them all
// work from the one geometry below, and nothing else draws.
#include "sim/trace_html.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

namespace sim {
namespace {

// Geometry, in CSS pixels.
constexpr double kLaneNameWidth = 180;
// Every x from the Axis is shifted right by this, past the lane names and a 12 px gap.
constexpr double kPlotLeft = kLaneNameWidth + 12;
constexpr double kAxisHeight = 40;
constexpr double kLaneHeight = 30;
// At this rate 1 ms is 0.4 px, below kMinStep, so moments 1 ms apart are drawn 6 px apart.
constexpr double kPixelsPerSecond = 400;
// Two moments stay this far apart however close in time, so that marks never
// cover each other; a longer stretch is cut to the most, its length written
// on the axis.
constexpr double kMinStep = 6;
// 240 px is 0.6 s at 400 px per second; a longer idle gap is cut to this.
constexpr double kMaxIdleStep = 240;
// 4000 px holds 10 s, so a pause of up to 10 s keeps its true length.
constexpr double kMaxPauseStep = 4000;
constexpr double kCharWidth = 6.7;  // 11 px monospace
// Ticks stand only at moments, each at least this far right of the previous tick.
constexpr double kTickSpacing = 100;
// Space after the last moment; the last mark of each lane gets this less 20 px for its label.
constexpr double kRightMargin = 300;
// 24 characters take about 161 px, within the 180 px lane name column.
constexpr size_t kLaneNameChars = 24;

std::string Fixed(double value, int digits) {
  char text[400];  // the largest double, written out
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  // A failed conversion shows as a question mark.
  return error == std::errc() ? std::string(text, end) : "?";
}

std::string Px(double value) { return Fixed(value, 1); }

std::string Seconds(double seconds) { return Fixed(seconds, 3) + " s"; }

// Example: 125.4 s gives "2 min 5 s" and 3725 s gives "1 h 2 min"; under a minute it keeps three
// decimals.
std::string Duration(double seconds) {
  if (seconds < 60) return Seconds(seconds);
  if (seconds < 3600)
    return Fixed(std::floor(seconds / 60), 0) + " min " + Fixed(std::fmod(std::floor(seconds), 60), 0) + " s";
  return Fixed(std::floor(seconds / 3600), 0) + " h " + Fixed(std::floor(std::fmod(seconds, 3600) / 60), 0) + " min";
}

// Length of the UTF-8 sequence starting at `i`; 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  // Lead bytes 0xc2 to 0xdf start two-byte sequences, 0xe0 to 0xef three and 0xf0 to 0xf4 four;
  // any other byte, and any sequence cut short or missing a continuation byte, gives 0.
  size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  return n;
}

// Text as it must stay: markup characters as references, control characters
// and bytes that are not UTF-8 as escapes, so that nothing recorded ever
// becomes markup.
std::string Escape(std::string_view text, bool keep_newlines = false) {
  // keep_newlines is set only for hover titles, where a real newline splits the tooltip into
  // lines; elsewhere a newline shows as backslash n.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    const char* reference = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                            : c == '\'' ? "&#39;" : nullptr;
    // ASCII is one byte; a byte of 0x80 or above takes its UTF-8 sequence length, 0 when invalid.
    size_t n = c < 0x80 ? 1 : Utf8Length(text, i);
    if (reference) {
      out += reference;
    } else if (c == '\n') {
      out += keep_newlines ? "\n" : "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f || n == 0) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      n = 1;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

// At most `chars` characters of `text`, the cut marked.
std::string Shorten(const std::string& text, size_t chars) {
  // Counts characters by skipping continuation bytes. Example: "abcdef" with chars 4 finds the
  // fourth character at index 3, meets a fifth, and gives "abc…", four characters with the mark.
  if (chars == 0) return "";
  size_t count = 0, last = 0;  // last: where the chars-th character starts
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
    if (++count == chars) last = i;
    if (count > chars) return text.substr(0, last) + "…";
  }
  return text;
}

// Characters that fit in `pixels`.
size_t Fits(double pixels) { return pixels <= 0 ? 0 : static_cast<size_t>(pixels / kCharWidth); }

// Time to x: each moment at least kMinStep after the one before; a stretch
// with nothing in it at most kMaxIdleStep, one inside a pause at most
// kMaxPauseStep, so that a pause's bar keeps its length; proportional in
// between.
class Axis {
 public:
  // Where a gap was shortened: x in the middle of the drawn step, seconds the real gap.
  struct Cut {
    double x;
    double seconds;
  };
  // A pause's start and end, in the same seconds as the moments.
  struct Span {
    double start;
    double end;
  };

  Axis(std::vector<double> moments, std::vector<Span> pauses) : times_(std::move(moments)) {
    // Moments are sorted and near-equal ones, under 1e-7 s apart, merged, so xs_ holds one x per
    // distinct moment.
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end(), [](double a, double b) { return b - a < 1e-7; }),
                 times_.end());
    std::sort(pauses.begin(), pauses.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    size_t next_pause = 0;
    double paused_until = -1;
    for (size_t k = 0; k < times_.size(); ++k) {
      if (k == 0) {
        xs_.push_back(0);
        continue;
      }
      // Each pause starting by the previous moment extends paused_until to the latest end seen;
      // next_pause only moves forward because both lists are sorted.
      for (; next_pause < pauses.size() && pauses[next_pause].start <= times_[k - 1] + 1e-7; ++next_pause)
        paused_until = std::max(paused_until, pauses[next_pause].end);
      double gap = times_[k] - times_[k - 1];
      // Example: a 5 s gap inside a pause is 2000 px, under 4000, and drawn in full; the same gap
      // outside any pause is cut to 240 px, with a Cut 120 px into the step recording 5 s.
      double most = times_[k] <= paused_until + 1e-7 ? kMaxPauseStep : kMaxIdleStep;
      double step = gap * kPixelsPerSecond;
      if (step > most) {
        step = most;
        cuts_.push_back({xs_.back() + step / 2, gap});
      }
      // The floor applies after the cap, so a 0.001 s gap takes 6 px, not 0.4 px.
      xs_.push_back(xs_.back() + std::max(step, kMinStep));
    }
  }

  // Before the first moment gives 0; within 1e-7 of a moment gives its x; between two moments
  // interpolates linearly; past the last it continues at 400 px per second for at most 240 px.
  // Example: halfway between moments at x 100 and x 106 gives 103.
  double X(double t) const {
    if (times_.empty()) return 0;
    auto it = std::lower_bound(times_.begin(), times_.end(), t - 1e-7);
    if (it == times_.end()) return xs_.back() + std::min((t - times_.back()) * kPixelsPerSecond, kMaxIdleStep);
    size_t k = static_cast<size_t>(it - times_.begin());
    if (k == 0 || *it - t < 1e-7) return xs_[k];
    double share = (t - times_[k - 1]) / (times_[k] - times_[k - 1]);
    return xs_[k - 1] + share * (xs_[k] - xs_[k - 1]);
  }

  // The x of the last moment, 0 when there are none.
  double width() const { return xs_.empty() ? 0 : xs_.back(); }
  const std::vector<double>& times() const { return times_; }
  const std::vector<double>& xs() const { return xs_; }
  const std::vector<Cut>& cuts() const { return cuts_; }

 private:
  std::vector<double> times_;
  std::vector<double> xs_;
  std::vector<Cut> cuts_;
};

// A nonzero errno fails an entry even when its result is 0 or more.
bool Failed(const TraceEntry& e) { return e.error != 0 || e.result < 0; }
bool IsPause(const TraceEntry& e) { return e.node == "pause"; }

char PriorityLetter(int priority) {
  static constexpr char kLetters[] = "??VDIWEFS";
  // Negative priorities and any at or past the table's end give '?'.
  return priority >= 0 && priority < static_cast<int>(sizeof kLetters) - 1 ? kLetters[priority] : '?';
}

// The whole text when there is no newline, since find then gives npos.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// One line about a request, for labels and the comparison.
std::string RequestText(const TraceEntry& e) {
  std::string text = e.node + " " + e.request;
  if (!e.in.empty()) text += " " + e.in;
  if (!e.out.empty()) text += " -> " + e.out;
  if (Failed(e)) text += " = " + std::to_string(e.result) + " errno " + std::to_string(e.error);
  return text;
}

// The caller passes time relative to the drawing's origin. A nonzero request code is shown as
// eight hex digits, and a nonzero errno with its strerror text.
std::string Hover(const TraceEntry& e, size_t index, double time) {
  std::string text = "#" + std::to_string(index) + " at " + Seconds(time) + ", pid " + std::to_string(e.pid) + "\n";
  if (IsPause(e)) return text + "pause: " + e.request + " " + Seconds(e.pause);
  text += e.node + " " + e.request;
  if (e.code != 0) {
    char number[16];
    snprintf(number, sizeof number, "0x%08x", e.code);
    text += std::string(" (request ") + number + ")";
  }
  if (!e.in.empty()) text += "\nin: " + e.in;
  if (!e.out.empty()) text += "\nout: " + e.out;
  text += "\nresult " + std::to_string(e.result);
  if (e.error != 0) text += ", errno " + std::to_string(e.error) + " (" + strerror(e.error) + ")";
  return text;
}

// With present set and entry kNone, the run ended before the differing request; request is
// zero-based and shown plus one.
struct Marked {
  size_t entry = Difference::kNone;
  size_t request = 0;
  bool present = false;  // the view has a first difference to mark
};

class Drawing {
 public:
  // The origin is the earliest time among entries, property changes and log lines, so the axis
  // starts at 0. A pause adds its end as a moment and as a span, so its bar has an end x. The axis
  // must exist before LayLanes, which places marks with X.
  Drawing(const TraceView& view, const Marked& marked) : view_(view), marked_(marked) {
    origin_ = 0;
    bool any = false;
    auto see = [&](double t) {
      if (!any || t < origin_) origin_ = t;
      any = true;
    };
    for (const TraceEntry& e : view.entries) see(e.time);
    for (const PropertyChange& p : view.properties) see(p.time);
    for (const LogEntry& l : view.log) see(l.time);
    std::vector<double> moments;
    std::vector<Axis::Span> pauses;
    for (const TraceEntry& e : view.entries) {
      moments.push_back(e.time - origin_);
      if (!IsPause(e)) continue;
      moments.push_back(e.time - origin_ + e.pause);
      pauses.push_back({e.time - origin_, e.time - origin_ + e.pause});
    }
    for (const PropertyChange& p : view.properties) moments.push_back(p.time - origin_);
    for (const LogEntry& l : view.log) moments.push_back(l.time - origin_);
    axis_ = Axis(std::move(moments), std::move(pauses));
    LayLanes();
  }

  std::string Svg() {
    // Room for the axis band, one lane per key, and 8 px below.
    double height = kAxisHeight + static_cast<double>(lanes_.size()) * kLaneHeight + 8;
    double width = kPlotLeft + axis_.width() + kRightMargin;
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\" width=\"" + Px(width) + "\" height=\"" +
            Px(height) + "\" viewBox=\"0 0 " + Px(width) + " " + Px(height) + "\">\n";
    Lanes(width);
    TimeAxis(height);
    // Entries, then property changes, then log lines: the order LayLanes used, which placed_
    // follows to index room_.
    for (size_t i = 0; i < view_.entries.size(); ++i) Entry(i);
    for (const PropertyChange& p : view_.properties) Property(p);
    for (const LogEntry& l : view_.log) LogLine(l);
    DifferenceLine(height);
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  struct Placed {
    double x;
    size_t order;
  };

  double X(double time) const { return kPlotLeft + axis_.X(time - origin_); }
  double LaneTop(size_t lane) const { return kAxisHeight + static_cast<double>(lane) * kLaneHeight; }

  // A new key gets the next lane index, so lanes keep the order in which keys are first asked for.
  size_t LaneOf(const std::string& key) {
    auto it = lane_of_.find(key);
    if (it != lane_of_.end()) return it->second;
    lane_of_[key] = lanes_.size();
    lanes_.push_back(key);
    return lanes_.size() - 1;
  }

  // Lanes in order of first appearance: nodes, then pauses, property
  // changes and log lines. Each mark's label may run up to the next mark
  // of its lane.
  void LayLanes() {
    // All node lanes are made first, so the pauses lane comes after every node even when a pause
    // precedes a node's first request.
    for (const TraceEntry& e : view_.entries)
      if (!IsPause(e)) LaneOf(e.node);
    std::vector<std::pair<size_t, double>> placed;  // lane, x, in drawing order
    for (const TraceEntry& e : view_.entries) placed.push_back({LaneOf(IsPause(e) ? "pauses" : e.node), X(e.time)});
    if (!view_.properties.empty()) {
      for (const PropertyChange& p : view_.properties) placed.push_back({LaneOf("properties"), X(p.time)});
    }
    if (!view_.log.empty()) {
      for (const LogEntry& l : view_.log) placed.push_back({LaneOf("log"), X(l.time)});
    }
    std::vector<std::vector<Placed>> by_lane(lanes_.size());
    for (size_t i = 0; i < placed.size(); ++i) by_lane[placed[i].first].push_back({placed[i].second, i});
    // A mark with no later mark in its lane gets 280 px, the right margin less 20.
    room_.assign(placed.size(), kRightMargin - 20);
    for (std::vector<Placed>& lane : by_lane) {
      // stable_sort keeps drawing order among marks at the same x; a mark followed at the same x
      // gets 0 room and no label. Example: marks at x 300 and 360 leave the first 60 px, and
      // Fits(54) gives 8 characters.
      std::stable_sort(lane.begin(), lane.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
      for (size_t k = 0; k + 1 < lane.size(); ++k) room_[lane[k].order] = lane[k + 1].x - lane[k].x;
    }
  }

  void Lanes(double width) {
    for (size_t lane = 0; lane < lanes_.size(); ++lane) {
      double top = LaneTop(lane);
      // Stripes alternate by lane; the title holds the full name, the text its first 24
      // characters.
      out_ += "<g class=\"lane\"><title>" + Escape(lanes_[lane]) + "</title><rect class=\"stripe" +
              (lane % 2 ? " odd" : "") + "\" x=\"0\" y=\"" + Px(top) + "\" width=\"" + Px(width) + "\" height=\"" +
              Px(kLaneHeight) + "\"/><text class=\"lane-name\" x=\"6\" y=\"" + Px(top + kLaneHeight / 2 + 4) +
              "\">" + Escape(Shorten(lanes_[lane], kLaneNameChars)) + "</text></g>\n";
    }
  }

  void TimeAxis(double height) {
    out_ += "<g class=\"axis\"><line x1=\"" + Px(kPlotLeft) + "\" y1=\"" + Px(kAxisHeight - 6) + "\" x2=\"" +
            Px(kPlotLeft + axis_.width()) + "\" y2=\"" + Px(kAxisHeight - 6) + "\"/>\n";
    // Starting at minus the spacing gives the first moment, at x 0, a tick.
    double last = -kTickSpacing;
    for (size_t k = 0; k < axis_.times().size(); ++k) {
      double x = axis_.xs()[k];
      if (x - last < kTickSpacing) continue;
      last = x;
      out_ += "<g class=\"tick\"><line class=\"grid\" x1=\"" + Px(kPlotLeft + x) + "\" y1=\"" +
              Px(kAxisHeight - 10) + "\" x2=\"" + Px(kPlotLeft + x) + "\" y2=\"" + Px(height) + "\"/><text x=\"" +
              Px(kPlotLeft + x + 2) + "\" y=\"" + Px(kAxisHeight - 14) + "\">" + Seconds(axis_.times()[k]) +
              "</text></g>\n";
    }
    // Each cut gets a dashed line across all lanes and its real length after a plus sign, such as
    // "+2 min 5 s".
    for (const Axis::Cut& cut : axis_.cuts()) {
      out_ += "<g class=\"cut\"><title>nothing for " + Duration(cut.seconds) + "</title><line x1=\"" +
              Px(kPlotLeft + cut.x) + "\" y1=\"" + Px(kAxisHeight - 6) + "\" x2=\"" + Px(kPlotLeft + cut.x) +
              "\" y2=\"" + Px(height) + "\"/><text x=\"" + Px(kPlotLeft + cut.x + 3) + "\" y=\"" +
              Px(kAxisHeight - 1) + "\">+" + Duration(cut.seconds) + "</text></g>\n";
    }
    out_ += "</g>\n";
  }

  void Entry(size_t i) {
    const TraceEntry& e = view_.entries[i];
    double x = X(e.time);
    double top = LaneTop(lane_of_.at(IsPause(e) ? "pauses" : e.node));
    std::string classes = IsPause(e) ? "mark pause" : "mark request";
    if (e.request == "open" || e.request == "close") classes += " node-open";
    if (Failed(e)) classes += " fail";
    if (marked_.present && marked_.entry == i) classes += " differs";
    out_ += "<g class=\"" + classes + "\" data-index=\"" + std::to_string(i) + "\"><title>" +
            Escape(Hover(e, i, e.time - origin_), true) + "</title>";
    // Entries come first in the placed order, so room_[i] is this entry's room.
    double room = room_[i];
    if (IsPause(e)) {
      // The bar runs from the pause's start to its end on the axis, at least 2 px wide so a zero
      // pause still shows.
      double end = X(e.time + e.pause);
      double length = std::max(end - x, 2.0);
      out_ += "<rect x=\"" + Px(x) + "\" y=\"" + Px(top + 10) + "\" width=\"" + Px(length) + "\" height=\"10\"/>";
      std::string label = Fixed(e.pause, 3);
      // The length label is drawn only when it fits the room less 4 px.
      if (Fits(room - 4) >= label.size())
        out_ += "<text x=\"" + Px(x + 2) + "\" y=\"" + Px(top + 8) + "\">" + label + "</text>";
    } else {
      out_ += "<rect x=\"" + Px(x - 1.5) + "\" y=\"" + Px(top + 5) + "\" width=\"3\" height=\"" +
              Px(kLaneHeight - 10) + "\"/>";
      std::string label = e.request;
      if (!e.in.empty()) label += " " + e.in;
      if (!e.out.empty()) label += " -> " + e.out;
      if (Failed(e)) label += " errno " + std::to_string(e.error);
      // With room for fewer than 3 characters no label is drawn; the mark and its hover title
      // still show.
      size_t fits = Fits(room - 6);
      if (fits >= 3)
        out_ += "<text x=\"" + Px(x + 3) + "\" y=\"" + Px(top + kLaneHeight / 2 + 4) + "\">" +
                Escape(Shorten(FirstLine(label), fits)) + "</text>";
    }
    out_ += "</g>\n";
    // placed_ counts every mark drawn, so Property and LogLine continue in room_ after the
    // entries.
    ++placed_;
  }

  void Property(const PropertyChange& p) {
    double x = X(p.time);
    double middle = LaneTop(lane_of_.at("properties")) + kLaneHeight / 2;
    std::string text = p.key + " = " + p.value;
    out_ += "<g class=\"property\"><title>" + Escape(Seconds(p.time - origin_) + "\n" + text, true) +
            "</title><polygon points=\"" + Px(x) + "," + Px(middle - 6) + " " + Px(x + 6) + "," + Px(middle) + " " +
            Px(x) + "," + Px(middle + 6) + " " + Px(x - 6) + "," + Px(middle) + "\"/>";
    // placed_ now points past the entries, matching the order LayLanes gave this change.
    size_t fits = Fits(room_[placed_] - 12);
    if (fits >= 3)
      out_ += "<text x=\"" + Px(x + 8) + "\" y=\"" + Px(middle + 4) + "\">" + Escape(Shorten(text, fits)) +
              "</text>";
    out_ += "</g>\n";
    ++placed_;
  }

  void LogLine(const LogEntry& l) {
    double x = X(l.time);
    double top = LaneTop(lane_of_.at("log"));
    std::string head = std::string(1, PriorityLetter(l.priority)) + "/" + l.tag + ": ";
    // Trailing newlines are cut so neither the hover nor the label ends blank.
    std::string message = l.message;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // Priority 6 and above are drawn as errors.
    out_ += std::string("<g class=\"log") + (l.priority >= 6 ? " error" : "") + "\"><title>" +
            Escape(Seconds(l.time - origin_) + ", pid " + std::to_string(l.pid) + "\n" + head + message, true) +
            "</title><rect x=\"" + Px(x - 1) + "\" y=\"" + Px(top + 7) + "\" width=\"2\" height=\"" +
            Px(kLaneHeight - 14) + "\"/>";
    size_t fits = Fits(room_[placed_] - 6);
    if (fits >= 3)
      out_ += "<text x=\"" + Px(x + 3) + "\" y=\"" + Px(top + kLaneHeight / 2 + 4) + "\">" +
              Escape(Shorten(FirstLine(message), fits)) + "</text>";
    out_ += "</g>\n";
    ++placed_;
  }

  void DifferenceLine(double height) {
    if (!marked_.present) return;
    // With no differing entry, the line stands 12 px past the axis end and names the missing
    // request, counted from one.
    bool ended = marked_.entry == Difference::kNone;
    double x = ended ? kPlotLeft + axis_.width() + 12 : X(view_.entries[marked_.entry].time);
    std::string label = ended ? "ended: no request " + std::to_string(marked_.request + 1) : "first difference";
    out_ += "<g class=\"difference\"><line class=\"difference-line\" x1=\"" + Px(x) + "\" y1=\"" + Px(4) +
            "\" x2=\"" + Px(x) + "\" y2=\"" + Px(height) + "\"/><text x=\"" + Px(x + 4) + "\" y=\"" + Px(12) +
            "\">" + label + "</text></g>\n";
  }

  const TraceView& view_;
  Marked marked_;
  double origin_ = 0;
  // Built empty here and replaced in the constructor once the moments are known.
  Axis axis_{{}, {}};
  std::vector<std::string> lanes_;
  std::map<std::string, size_t> lane_of_;
  std::vector<double> room_;  // per mark, in drawing order
  // Next index into room_, advanced by each Entry, Property and LogLine call.
  size_t placed_ = 0;
  std::string out_;
};

constexpr char kStyle[] = R"(body{font:14px sans-serif;margin:16px;color:#222;background:#fff}
h1{font-size:18px;margin:0 0 8px}h2{font-size:15px;margin:18px 0 4px}
.scroll{overflow-x:auto;border:1px solid #ccc}
svg text{font:11px monospace;fill:#222;white-space:pre}
.stripe{fill:#f7f7f7}.stripe.odd{fill:#ececec}
.lane-name{font-weight:bold}
.axis line{stroke:#888}.grid{stroke:#ddd}.cut line{stroke:#555;stroke-dasharray:2 3}.cut text{fill:#555}
.request rect{fill:#3465a4}.request.node-open rect{fill:#888}
.pause rect{fill:#edd400;fill-opacity:.6;stroke:#8f5902}
.fail rect{fill:#cc0000}.fail text{fill:#a40000}
.property polygon{fill:#4e9a06}
.log rect{fill:#75507b}.log.error rect{fill:#cc0000}
.mark.differs rect{stroke:#f57900;stroke-width:3}
.difference-line{stroke:#f57900;stroke-width:2;stroke-dasharray:6 3}.difference text{fill:#ce5c00;font-weight:bold}
.mark:hover rect{stroke:#000;stroke-width:1}
#first-difference{background:#fde9d0;border-left:4px solid #f57900;padding:6px 10px}
#first-difference.same{background:#e4f4d9;border-left-color:#4e9a06}
.legend span{margin-right:14px}
)";

// Pauses are counted apart from requests, their lengths summed; only requests can count as failed.
std::string Counts(const TraceView& view) {
  size_t requests = 0, failed = 0, pauses = 0;
  double paused = 0;
  for (const TraceEntry& e : view.entries) {
    if (IsPause(e)) {
      ++pauses;
      paused += e.pause;
    } else {
      ++requests;
      if (Failed(e)) ++failed;
    }
  }
  return std::to_string(view.entries.size()) + " entries: " + std::to_string(requests) + " requests (" +
         std::to_string(failed) + " failed), " + std::to_string(pauses) + " pauses (" + Seconds(paused) +
         " in all), " + std::to_string(view.properties.size()) + " property changes, " +
         std::to_string(view.log.size()) + " log lines";
}

// One run; the page's heading names a run drawn alone.
std::string Section(const TraceView& view, const Marked& marked, const char* role, bool named) {
  // Each call builds its own Drawing, so the two runs share no geometry.
  return std::string("<section class=\"run\" data-run=\"") + role + "\">" +
         (named ? "<h2>" + Escape(view.title) + "</h2>" : "") + "<p class=\"counts\">" + Counts(view) +
         "</p><div class=\"scroll\">\n" + Drawing(view, marked).Svg() + "</div></section>\n";
}

std::string Side(const TraceView& view, size_t entry, size_t request) {
  // kNone means this run has no entry at the differing request.
  if (entry == Difference::kNone) return "none: the run had made only " + std::to_string(request) + " requests";
  return "#" + std::to_string(entry) + " " + RequestText(view.entries[entry]);
}

std::string Summary(const TraceView& run, const TraceView& compare, const std::optional<Difference>& d) {
  if (!d) {
    size_t requests = 0;
    // Only non-pause entries are counted for the same-run message.
    for (const TraceEntry& e : run.entries) requests += IsPause(e) ? 0 : 1;
    return "<p id=\"first-difference\" class=\"same\">No request differs: both runs made the same " +
           std::to_string(requests) + " requests (pauses and times are not compared).</p>\n";
  }
  // kNone is written as none in the data attributes.
  auto index = [](size_t entry) { return entry == Difference::kNone ? std::string("none") : std::to_string(entry); };
  return "<p id=\"first-difference\" data-run-entry=\"" + index(d->run_entry) + "\" data-compare-entry=\"" +
         index(d->compare_entry) + "\" data-field=\"" + d->field + "\">First difference at request " +
         std::to_string(d->request + 1) + " (" + d->field + "):<br>above: " +
         Escape(Side(run, d->run_entry, d->request)) + "<br>below: " +
         Escape(Side(compare, d->compare_entry, d->request)) + "</p>\n";
}

// Times and lengths as the drawing can take them: a view may come from any
// file.
TraceView Drawable(const TraceView& view) {
  auto finite = [](double& value) {
    // NaN and infinite values become 0, and negative pauses 0, on a copy so the caller's view is
    // untouched.
    if (!std::isfinite(value)) value = 0;
  };
  TraceView copy = view;
  for (TraceEntry& e : copy.entries) {
    finite(e.time);
    finite(e.pause);
    e.pause = std::max(e.pause, 0.0);
  }
  for (PropertyChange& p : copy.properties) finite(p.time);
  for (LogEntry& l : copy.log) finite(l.time);
  return copy;
}

}  // namespace

std::string RenderTraceHtml(const TraceView& given_run, const TraceView* given_compare) {
  TraceView run = Drawable(given_run);
  std::optional<TraceView> other;
  if (given_compare) other = Drawable(*given_compare);
  // compare points into other, which holds the cleaned copy for the rest of the call.
  const TraceView* compare = other ? &*other : nullptr;
  std::string title = compare ? run.title + " compared with " + compare->title : run.title;
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
                     "</title>\n<style>\n" + kStyle + "</style></head>\n<body>\n<h1>" + Escape(title) + "</h1>\n";
  // A single run gets one section with no heading of its own, since the page heading names it.
  if (compare == nullptr) {
    page += Section(run, Marked{}, "run", false);
  } else {
    std::optional<Difference> d = FirstDifference(run, *compare);
    page += Summary(run, *compare, d);
    // Without a difference both stay unmarked, with present false.
    Marked ours, theirs;
    if (d) {
      ours = {d->run_entry, d->request, true};
      theirs = {d->compare_entry, d->request, true};
    }
    page += Section(run, ours, "run", true);
    page += Section(*compare, theirs, "compare", true);
  }
  page +=
      "<p class=\"legend\"><span>blue: request</span><span>grey: open or close</span><span>red: failed</span>"
      "<span>yellow bar: pause (seconds)</span><span>green: property set by the phone</span>"
      "<span>purple: log line</span><span>hover a mark for its payloads</span></p>\n"
      // Brings the first difference into view; the page reads the same without it.
      "<script>document.querySelectorAll('.mark.differs').forEach(function(m){"
      "m.scrollIntoView({block:'nearest',inline:'center'});});</script>\n"
      "</body></html>\n";
  return page;
}

}  // namespace sim
