#include "data/TextExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "data/FixedDigits.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"

namespace kavro {

namespace {

constexpr int kDifferenceFrequency = 406;

void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

}  // namespace

std::string FormatInteger(long value, std::size_t width) {
  std::string out;
  AppendPadded(out, std::to_string(value), width);
  return out;
}

std::string FormatFixedWidth(long double value, std::size_t width, int decimals) {
  std::string out;
  AppendPadded(out, FormatFixed(value, decimals), width);
  return out;
}

namespace {

// Room for the text being built, kept between exports (a full export is
// some 500 KB, which a fresh string would take from the system and fault in
// page by page each time); grown, never zero-filled.
class TextBuffer {
 public:
  void Clear() { length_ = 0; }
  // At least n characters of room after the text; write, then Advance.
  char* Room(std::size_t n) {
    if (room_ - length_ < n) {
      const std::size_t room = std::max(length_ + n, 2 * room_);
      std::unique_ptr<char[]> grown(new char[room]);
      if (length_ > 0) std::memcpy(grown.get(), data_.get(), length_);
      data_ = std::move(grown);
      room_ = room;
    }
    return data_.get() + length_;
  }
  void Advance(std::size_t n) { length_ += n; }
  // The text now ends at `end`, a pointer into the room given last.
  void CommitTo(const char* end) { length_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    Advance(text.size());
  }
  std::string_view Text() const { return {data_.get(), length_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t room_ = 0;
  std::size_t length_ = 0;
};

// A column of the point lines: value / divisor with `decimals` decimals,
// right-aligned to `width`.
struct Column {
  Column(long double divisor_, int decimals_, std::size_t width_)
      : divisor(divisor_),
        decimals(decimals_),
        width(width_),
        scale(static_cast<double>(Power10(decimals_) / divisor_)) {}
  static long double Power10(int n) {
    long double p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
  }
  long double divisor;
  int decimals;
  std::size_t width;
  double scale;  // 10^decimals / divisor for the fast path
};

// `text` right-aligned with leading blanks to at least `width`.
void PutPadded(TextBuffer& out, std::string_view text, std::size_t width) {
  const std::size_t pad = text.size() < width ? width - text.size() : 0;
  char* p = out.Room(pad + text.size());
  std::memset(p, ' ', pad);
  std::memcpy(p + pad, text.data(), text.size());
  out.Advance(pad + text.size());
}

// Room for one point line written by the fast path: CR LF, cycle, tabs
// and three fields of at most 48 characters.
constexpr std::size_t kLineRoom = 8 + 3 * 48;

// Writes value / divisor (the exact long double quotient's text, as
// FormatFixed gives it) right-aligned at w, which has kLineRoom - 8
// characters of room; `exact` gives the value when the fast path in
// doubles cannot decide. The line is written through a local pointer (the
// buffer's own length would be reloaded after every character stored).
template <typename Exact>
void PutColumn(TextBuffer& out, char*& w, const Column& c, double value, Exact&& exact) {
  uint64_t whole = 0;
  if (c.decimals <= 12 && fixed_digits::FastUnits(value, c.scale, whole)) {
    // Units below 2^40: 13 digits, sign, point and decimals fit in 48.
    w += fixed_digits::WriteField(whole, c.decimals, value < 0 && whole != 0, c.width, w);
    return;
  }
  out.CommitTo(w);
  PutPadded(out, FormatFixed(exact(), c.decimals), c.width);
  w = out.Room(kLineRoom);
}

void BuildTextExport(const ExportSource& s, TextBuffer& out) {
  const MethodParameters& p = s.parameters;
  const DerivedQuantities& d = s.derived;
  const char* eol = "\r\n";
  std::string head;
  head += "Kavro";
  head += eol;
  head += p.description.str();
  head += eol;
  head += "Electrodes: " + FormatInteger(p.electrodes, 0) + eol;
  head += "Sweep speed: " + p.sweepSpeedText.str() + eol;
  head += "Number of cycles: " + FormatInteger(p.cycles, 0) + eol;
  head += "Potential step: " + FormatFixedWidth(p.potentialStep * 1000, 0, 1) + " mV" + eol;
  head += eol;
  head += "Cycle\tPotent.\tCurrent\tFreq.";
  head += eol;
  head += "\t[" + d.potentialAxis.unitText + "]\t[" + d.currentAxis.unitText + "]\t[" +
          d.frequencyAxis.unitText + "]";
  out.Clear();
  out.Append(head);

  // The frequency column is the change from the base frequency, with two
  // more decimals than the axis for the difference frequency, four else.
  const int frequencyDecimals = d.frequencyAxis.decimals + (s.frequencySource == kDifferenceFrequency ? 2 : 4);
  const Column potential(d.potentialAxis.divisor, d.potentialAxis.decimals, 6);
  const Column current(d.currentAxis.divisor, d.currentAxis.decimals, 6);
  const Column frequency(d.frequencyAxis.divisor, frequencyDecimals, 8);
  // The change from the base in doubles is exact, as in extended precision,
  // when the base is a double and is 0 or lies within a factor of two of
  // the frequency (the difference then needs no rounding in either).
  const long double base = d.baseFrequency;
  const double baseDouble = static_cast<double>(base);
  // The range of frequencies for which that holds (none when the base is
  // not a double), so the loop compares doubles only.
  const bool baseIsDouble = static_cast<long double>(baseDouble) == base;
  const double nearLow = !baseIsDouble ? HUGE_VAL : baseDouble == 0 ? -HUGE_VAL : 0.5 * baseDouble;
  const double nearHigh = !baseIsDouble ? -HUGE_VAL : baseDouble == 0 ? HUGE_VAL : 2 * baseDouble;
  for (const MeasurePoint& point : s.points) {
    char* w = out.Room(kLineRoom);
    // CR LF, the cycle in at least two places and a tab.
    *w++ = '\r';
    *w++ = '\n';
    const unsigned cycle = point.cycle;
    if (cycle >= 100) *w++ = static_cast<char>('0' + cycle / 100);
    *w++ = cycle >= 10 ? static_cast<char>('0' + cycle / 10 % 10) : ' ';
    *w++ = static_cast<char>('0' + cycle % 10);
    *w++ = '\t';
    PutColumn(out, w, potential, point.potential, [&] { return point.potential / potential.divisor; });
    *w++ = '\t';
    PutColumn(out, w, current, point.current, [&] { return point.current / current.divisor; });
    *w++ = '\t';
    const double f = point.frequency;
    // A change that doubles would round goes to the exact path (as NaN,
    // which the fast path never answers).
    const double change = f >= nearLow && f <= nearHigh ? f - baseDouble : std::numeric_limits<double>::quiet_NaN();
    PutColumn(out, w, frequency, change, [&] { return (f - base) / frequency.divisor; });
    out.CommitTo(w);
  }
  // The unit line or the last point line ends the file with its CR LF.
  out.Append(eol);
}

TextBuffer& ExportBuffer() {
  static thread_local TextBuffer buffer;
  return buffer;
}

}  // namespace

std::string FormatTextExport(const ExportSource& s) {
  TextBuffer& out = ExportBuffer();
  BuildTextExport(s, out);
  return std::string(out.Text());
}

bool WriteTextExport(const std::string& path, const ExportSource& source, std::string& error) {
  std::string reason;
  TextBuffer& text = ExportBuffer();
  BuildTextExport(source, text);
  if (WriteFileSafely(path, text.Text(), reason)) return true;
  error = "The file " + path + " could not be written: " + reason + ".";
  return false;
}

}  // namespace kavro
