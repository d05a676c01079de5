// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SettingsRanges.h"

#include <cstdio>
#include <type_traits>

namespace kavro {

namespace {

// Checks a settings record and a set of calibration tables in memory, puts the default in place of
// a value outside its range, and gathers one line of text per replacement. Both DefaultOutOfRange
// overloads hand their fields by reference to Keep, together with the outcome of the range test,
// the wording of the range and the fallback. An empty list means that nothing was changed.
// OutOfRangeMessage then joins the lines under the path of the file, which is never touched here.
std::string Number(long double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.6Lg", value);
  return buffer;
}

std::string Number(long value) { return std::to_string(value); }

// Replaces `field` by `fallback` unless `inRange`, noting the line. A
// field that holds its default already is left unnamed: replacing it would
// change nothing (a station may number its inputs without the default's).
template <typename T>
void Keep(std::vector<std::string>& lines, const std::string& name, T& field, bool inRange,
          const std::string& range, T fallback, const char* unit = "") {
  // On return the field is in its range or equal to its default, so the default itself is not
  // tested against the range. T is deduced from both field and fallback, which must therefore have
  // the same type.
  if (inRange || field == fallback) return;
  using Shown = std::conditional_t<std::is_floating_point_v<T>, long double, long>;
  // A frameWidth of 0.5 gives "frameWidth is 0.5 cm, not at least 1 cm; ", followed by the default
  // and "cm is used". The full stop is left to OutOfRangeMessage.
  lines.push_back(name + " is " + Number(static_cast<Shown>(field)) + unit + ", not " + range + "; " +
                  Number(static_cast<Shown>(fallback)) + unit + " is used");
  // Assigned last, since the line above still shows the rejected value.
  field = fallback;
}

template <typename T>
bool Within(T value, long low, long high) {
  // Both ends belong to the range: with 2 to 4, the values 2 and 4 pass while 1 and 5 do not.
  return value >= low && value <= high;
}

std::string Span(long first, long last) { return std::to_string(first) + " to " + std::to_string(last); }

// The output ranges every station numbers: +-1, +-2, +-5 and +-10 V.
constexpr uint8_t kCalibratedOutputRanges = 4;
// `range` indexes the array directly and must be below kCalibratedOutputRanges, which the caller's
// loop keeps to.
long double CalibratedOutputFullScale(uint8_t range) {
  constexpr long double kFullScale[kCalibratedOutputRanges] = {1, 2, 5, 10};
  return kFullScale[range];
}
// V: the run reads the current signal on this span of the analog input.
constexpr long double kCurrentSignalSpan = 2;

}  // namespace

std::vector<std::string> DefaultOutOfRange(SettingsRecord& record, const ModuleNumbering& modules) {
  std::vector<std::string> lines;
  const MethodParameters method = MethodParameters::Defaults();
  // Only the methods in use: the slots above lastMethodIndex are never read.
  for (int i = 0; i <= record.lastMethodIndex && i < SettingsRecord::kMaxMethods; ++i) {
    MethodParameters& m = record.methods[i];
    const std::string name = record.methodNames[i].str();
    // Methods are numbered from 0 as in the record, and the name is added only when there is one:
    // " of method 2" or " of method 2 \"scan\"".
    const std::string of = " of method " + std::to_string(i) + (name.empty() ? "" : " \"" + name + "\"");
    Keep(lines, "electrodes" + of, m.electrodes, Within(m.electrodes, 2, 4), Span(2, 4), method.electrodes);
    Keep(lines, "cycles" + of, m.cycles, Within(m.cycles, 1, 100), Span(1, 100), method.cycles);
    Keep(lines, "potentialStep" + of, m.potentialStep, m.potentialStep > 0, "above 0 V", method.potentialStep,
         " V");
  }
  DisplaySettings& d = record.displaySettings;
  const DisplaySettings display = DisplaySettings::Defaults();
  GraphSettings& g = d.graphSettings;
  // The accepted styles have a gap, 3 and 4 being refused although 5 is accepted, so Within cannot
  // express the test.
  const int16_t style = g.markStyle;
  Keep(lines, "markStyle", g.markStyle, style == 0 || style == 1 || style == 2 || style == 5, "0, 1, 2 or 5",
       display.graphSettings.markStyle);
  Keep(lines, "partitionCount", g.partitionCount, Within(g.partitionCount, 2, 255), Span(2, 255),
       display.graphSettings.partitionCount);
  PageSetup& p = d.pageSetup;
  Keep(lines, "frameWidth", p.frameWidth, p.frameWidth >= 1, "at least 1 cm", display.pageSetup.frameWidth, " cm");
  Keep(lines, "frameHeight", p.frameHeight, p.frameHeight >= 1, "at least 1 cm", display.pageSetup.frameHeight,
       " cm");
  // The limits for inputs and meter ranges come from the caller's module numbering, so the same
  // record can pass with one numbering and be changed with another.
  const std::string analog = Span(modules.firstAnalogInput, modules.lastAnalogInput);
  Keep(lines, "currentInput", d.currentInput,
       Within(d.currentInput, modules.firstAnalogInput, modules.lastAnalogInput),
       "an input of the analog input module (" + analog + ")", display.currentInput);
  const std::string meter = "an input of the frequency meter (" +
                            Span(modules.firstMeterInput, modules.lastMeterInput) + ")";
  // The three meter inputs share one range and its wording; only the name, the field and the
  // default differ.
  auto meterInput = [&](const char* name, uint8_t& field, uint8_t fallback) {
    Keep(lines, name, field, Within(field, modules.firstMeterInput, modules.lastMeterInput), meter, fallback);
  };
  meterInput("microbalanceInput", d.microbalanceInput, display.microbalanceInput);
  meterInput("referenceInput", d.referenceInput, display.referenceInput);
  meterInput("differenceInput", d.differenceInput, display.differenceInput);
  Keep(lines, "frequencyMeterRange", d.frequencyMeterRange,
       Within(d.frequencyMeterRange, modules.firstMeterRange, modules.lastMeterRange),
       "a range of the frequency meter (" + Span(modules.firstMeterRange, modules.lastMeterRange) + ")",
       display.frequencyMeterRange);
  // IsNamed decides, while the text is built from the first and last names given here. A mode
  // added beyond MassPerElectron needs this Span changed as well; the same goes for
  // frequencySource below.
  Keep(lines, "analysisMode", d.analysisMode, IsNamed(d.analysisMode),
       Span(Stored(AnalysisMode::TotalCharge), Stored(AnalysisMode::MassPerElectron)), display.analysisMode);
  Keep(lines, "frequencySource", d.frequencySource, IsNamed(d.frequencySource),
       Span(Stored(FrequencySource::Microbalance), Stored(FrequencySource::Difference)), display.frequencySource);
  Keep(lines, "dampingPercent", d.dampingPercent, Within(d.dampingPercent, 0, 100), Span(0, 100),
       display.dampingPercent);
  return lines;
}

std::vector<std::string> DefaultOutOfRange(CalibrationTables& tables) {
  std::vector<std::string> lines;
  const CalibrationTables neutral = CalibrationTables::Neutral();
  // A gain corrects a converter by a few per cent: one outside 0.5..2 is
  // not a calibration (1.7e38 held the cell at 1 V for a 200 mV sweep).
  constexpr long double kLowGain = 0.5L, kHighGain = 2.0L;
  // A NaN fails both comparisons, and it equals no default in Keep either, so it is replaced like
  // any other gain outside the limits.
  const auto gain = [](long double g) { return g >= kLowGain && g <= kHighGain; };
  const std::string gains = "from 0.5 to 2";
  // Only the output ranges there are (0..3, +-1 to +-10 V); an offset lies
  // within its range's full scale.
  for (uint8_t r = 0; r < kCalibratedOutputRanges; ++r) {
    const long double full = CalibratedOutputFullScale(r);
    const std::string of = " of output range " + std::to_string(r);
    // The accessor yields a reference into the tables, so Keep's assignment changes the caller's
    // copy. The limit grows with the range: an offset of 1.5 V is replaced in range 0 (1 V) but
    // kept in range 1 (2 V).
    Keep(lines, "the potential offset" + of, tables.potentialOffset(r),
         tables.potentialOffset(r) >= -full && tables.potentialOffset(r) <= full,
         "within +/-" + Number(full) + " V", neutral.tables[CalibrationTables::kPotentialOffset][r], " V");
    Keep(lines, "the potential gain" + of, tables.potentialGain(r), gain(tables.potentialGain(r)), gains,
         neutral.tables[CalibrationTables::kPotentialGain][r]);
  }
  // The current signal is read on the analog input's +-2 V span.
  for (int r = 0; r < 8; ++r) {
    const std::string of = " of current range " + std::to_string(r);
    // Unlike the potential offsets, all eight current ranges share one limit, because the offset
    // is compared with the span of the input and not with the current range.
    Keep(lines, "the current offset" + of, tables.currentOffset(r),
         tables.currentOffset(r) >= -kCurrentSignalSpan && tables.currentOffset(r) <= kCurrentSignalSpan,
         "within +/-" + Number(kCurrentSignalSpan) + " V", neutral.tables[CalibrationTables::kCurrentOffset][r],
         " V");
    Keep(lines, "the current gain" + of, tables.currentGain(r), gain(tables.currentGain(r)), gains,
         neutral.tables[CalibrationTables::kCurrentGain][r]);
  }
  return lines;
}

// Each entry gets its own line and its full stop here. An empty list would leave the opening
// sentence with nothing after its colon, so the text makes sense only when something was replaced.
std::string OutOfRangeMessage(const std::string& path, const std::vector<std::string>& lines) {
  std::string text = "The file " + path + " holds values outside their ranges; they are not used, and the "
                     "file is left as it is:";
  for (const std::string& line : lines) text += "\n" + line + ".";
  return text;
}

}  // namespace kavro
