// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanRateSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/QuantityParser.h"

namespace kavro {

namespace {

// Strips spaces and tabs alone, so a line break inside the text stays. A text of nothing but
// blanks comes back empty, which the callers read as not given.
std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// The text after the leading number ("" when the item is a bare number).
std::string UnitOf(const std::string& item) {
  char* end = nullptr;
  std::strtod(item.c_str(), &end);
  // With no number at the front the whole item is returned, so "fast" counts as carrying a unit
  // and goes on unchanged to the sweep-speed rule; "10 mV/s" gives "mV/s" and "10" gives an empty
  // text.
  if (end == item.c_str()) return item;
  return Trimmed(end);
}

// `format` must take exactly one double. Output longer than 63 characters is cut by snprintf
// rather than overrunning the buffer.
std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A column of the table: the value scaled, or "-".
std::string Cell(const std::optional<double>& v, double scale, const char* format) {
  return v ? Printed(format, *v * scale) : std::string("-");
}

// Right-aligns in the column. A text that fills or exceeds the width still gets one leading space,
// so neighbouring cells never run together, at the cost of a longer line.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? " " + text : std::string(width - text.size(), ' ') + text;
}

// `runs` holds indices into `a.runs`, not into the shorter list of runs with a pair; they are used
// without a range check.
std::string SpeedList(const SeriesAnalysis& a, const std::vector<int>& runs) {
  std::string list;
  for (int k : runs) {
    if (!list.empty()) list += ", ";
    list += Printed("%g", a.runs[std::size_t(k)].speed * 1000);
  }
  return list + " mV/s";
}

// A missing value becomes an empty field, so the row keeps its number of columns.
std::string Csv(const std::optional<double>& v) { return v ? Printed("%.9g", *v) : std::string(); }

// A number typed into a field: the whole text, finite, in (low, high];
// an empty text keeps `value`.
bool NumberText(const std::string& text, const char* what, double low, double high, double& value, std::string& error) {
  const std::string t = Trimmed(text);
  if (t.empty()) return true;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // `t` is not empty here, so a text without a number leaves `end` on its first character and
  // fails the first test, as do trailing characters like the "x" of "5x". strtod also reads "inf"
  // and "nan", which isfinite turns away. For n the range (0, 10] refuses 0 and takes 10.
  if (*end != '\0' || !std::isfinite(v) || v <= low || v > high) {
    error = std::string(what) + " " + t + ": a number above " + Printed("%g", low) + " up to " + Printed("%g", high) +
            " is needed";
    return false;
  }
  value = v;
  return true;
}

}  // namespace

bool CoupleFromTexts(const CoupleTexts& t, CouplePhysics& c, std::string& error) {
  // These defaults stand for each field left empty. The fields are read into locals so that `c` is
  // untouched when a later one is refused.
  double n = 1, areaCm2 = 0.1, dCm2 = 0, conc = 0.07, celsius = 25;
  const bool areaGiven = !Trimmed(t.area).empty(), dGiven = !Trimmed(t.diffusion).empty();
  if (areaGiven && dGiven) {
    error = "give the area (D is fitted) or D (the area is fitted), not both";
    return false;
  }
  // The chain stops at the first refusal, so `error` names the first bad quantity in this order.
  if (!NumberText(t.electrons, "n", 0, 10, n, error) || !NumberText(t.area, "area (cm2)", 0, 1e4, areaCm2, error) ||
      !NumberText(t.diffusion, "D (cm2/s)", 0, 1, dCm2, error) ||
      !NumberText(t.concentration, "concentration (mM)", 0, 1e5, conc, error) ||
      !NumberText(t.temperature, "temperature (C)", -273.15, 1000, celsius, error))
    return false;
  c.electrons = n;
  // The area must be zeroed when D is given, because `areaCm2` still holds its default of 0.1 then
  // and the couple would carry both. Otherwise 0.1 cm2 becomes 1e-5 m2.
  c.area = dGiven ? 0 : areaCm2 * 1e-4;
  // Stays 0 when no D was typed, which marks it as the quantity to fit. A typed 1e-5 cm2/s becomes
  // 1e-9 m2/s.
  c.diffusion = dCm2 * 1e-4;
  c.concentration = conc;  // mM is mol/m^3
  c.temperature = celsius + 273.15;
  return true;
}

std::optional<double> SeriesRun::separation() const {
  if (!cathodicPotential || !anodicPotential) return std::nullopt;
  return *anodicPotential - *cathodicPotential;
}

std::optional<double> SeriesRun::halfWavePotential() const {
  if (!cathodicPotential || !anodicPotential) return std::nullopt;
  return (*anodicPotential + *cathodicPotential) / 2;
}

// The magnitude of the cathodic current is the divisor, so the ratio keeps the anodic current's
// sign: -2 uA and 1.8 uA give 0.9. A zero cathodic current gives no ratio instead of a division by
// zero.
std::optional<double> SeriesRun::currentRatio() const {
  if (!cathodicCurrent || !anodicCurrent || *cathodicCurrent == 0) return std::nullopt;
  return *anodicCurrent / std::fabs(*cathodicCurrent);
}

SeriesAnalysis AnalyzeSeries(std::vector<SeriesRun> runs, const CouplePhysics& couple) {
  // Sorting comes before anything else because the indices collected below refer to this order.
  // Runs of equal speed keep the order they were given in.
  std::stable_sort(runs.begin(), runs.end(), [](const SeriesRun& a, const SeriesRun& b) { return a.speed < b.speed; });
  SeriesAnalysis out;
  out.couple = couple;
  const bool everyCathodic =
      std::all_of(runs.begin(), runs.end(), [](const SeriesRun& r) { return r.cathodicCurrent.has_value(); });
  // One run without a cathodic current switches the whole series to the anodic peak, so a fit
  // never mixes the two kinds.
  out.peak = everyCathodic || runs.empty() ? FittedPeak::Cathodic : FittedPeak::Anodic;
  std::vector<double> speeds, currents, pairSpeeds, separations;
  std::vector<int> pairRuns;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const SeriesRun& r = runs[k];
    const std::optional<double>& i = out.peak == FittedPeak::Cathodic ? r.cathodicCurrent : r.anodicCurrent;
    // Speed and current are pushed together or not at all, which keeps the two lists parallel for
    // the fits.
    if (i) {
      speeds.push_back(r.speed);
      currents.push_back(*i);
    }
    // Pairs are gathered independently of the fitted peak, and `pairRuns` remembers which sorted
    // run each one came from.
    if (const std::optional<double> s = r.separation()) {
      pairSpeeds.push_back(r.speed);
      separations.push_back(*s);
      pairRuns.push_back(int(k));
    }
  }
  out.runs = std::move(runs);
  out.randlesSevcik = FitRandlesSevcik(speeds, currents, couple);
  out.logSlope = FitLogSlope(speeds, currents);
  // A D given with the couple wins over a fitted one. 0 means there is none, and then no rate
  // constant is computed.
  out.diffusionForRate = couple.diffusion > 0 ? couple.diffusion
                         : out.randlesSevcik && out.randlesSevcik->diffusionFitted ? out.randlesSevcik->value
                                                                                  : 0;
  // For one electron at 25 C this is 57.0 + 5 = 62.0 mV: a pair 60 mV apart does not set the flag,
  // one 70 mV apart does.
  const double kinetic = ReversibleSeparation(couple.electrons, couple.temperature) + 0.005;
  out.kineticSeparation =
      std::any_of(separations.begin(), separations.end(), [&](double s) { return s > kinetic; });
  out.rateConstantPossible = out.diffusionForRate > 0 && !separations.empty();
  if (out.rateConstantPossible) {
    out.rateConstant =
        EstimateRateConstant(pairSpeeds, separations, out.diffusionForRate, couple.electrons, couple.temperature);
    // The estimate counts within the pair lists, so its indices are translated to those of `runs`.
    // If runs 0, 2 and 3 have pairs, index 1 becomes 2.
    for (int& k : out.rateConstant.used) k = pairRuns[std::size_t(k)];
  }
  return out;
}

std::vector<std::string> SeriesTableLines(const SeriesAnalysis& a) {
  const std::size_t w = 9;
  // The headings, the units and the cells appended for each run below share one order; a new
  // column needs all three and the loop's count of 8. Eight cells of 9 characters make a line of
  // 72.
  const char* heads[] = {"speed", "Epc", "Epa", "dEp", "ipc", "ipa net", "ipa/ipc", "E1/2"};
  const char* units[] = {"mV/s", "mV", "mV", "mV", "uA", "uA", "", "mV"};
  std::string head, unit;
  for (int k = 0; k < 8; ++k) {
    head += Padded(heads[k], w);
    unit += Padded(units[k], w);
  }
  std::vector<std::string> lines{head, unit};
  for (const SeriesRun& r : a.runs) {
    std::string line = Padded(Printed("%.4g", r.speed * 1000), w);
    line += Padded(Cell(r.cathodicPotential, 1000, "%.1f"), w);
    line += Padded(Cell(r.anodicPotential, 1000, "%.1f"), w);
    line += Padded(Cell(r.separation(), 1000, "%.1f"), w);
    line += Padded(Cell(r.cathodicCurrent, 1e6, "%.4f"), w);
    line += Padded(Cell(r.anodicCurrent, 1e6, "%.4f"), w);
    line += Padded(Cell(r.currentRatio(), 1, "%.3f"), w);
    line += Padded(Cell(r.halfWavePotential(), 1000, "%.1f"), w);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SeriesSummaryLines(const SeriesAnalysis& a) {
  std::vector<std::string> lines;
  const char* peak = a.peak == FittedPeak::Cathodic ? "cathodic" : "anodic";
  if (const auto& rs = a.randlesSevcik) {
    lines.push_back("Randles-Sevcik (" + std::to_string(rs->fit.points) + " " + peak + " peaks): slope " +
                    Printed("%.4e", rs->fit.slope) + " A/(V/s)^0.5, R2 " + Printed("%.5f", rs->fit.r2));
    if (rs->diffusionFitted)
      lines.push_back("D = " + Printed("%.4e", rs->value) + " m2/s +- " + Printed("%.2e", rs->valueError) + " (" +
                      Printed("%.4e", rs->value * 1e4) + " cm2/s)");
    else
      lines.push_back("Area = " + Printed("%.4g", rs->value * 1e4) + " cm2 +- " + Printed("%.2g", rs->valueError * 1e4) +
                      " cm2");
    // The caution directly follows the D or area line it qualifies, and is left out when empty.
    if (const std::string caution = SeriesCaution(a); !caution.empty()) lines.push_back(caution);
  } else {
    lines.push_back("Randles-Sevcik: no fit (it needs two speeds with a " + std::string(peak) + " peak)");
  }
  if (const auto& ls = a.logSlope)
    lines.push_back("log ip against log v: slope " + Printed("%.3f", ls->fit.slope) + " +- " +
                    Printed("%.3f", ls->fit.slopeError) + ", " + LogSlopeWords(ls->kind));
  else
    lines.push_back("log ip against log v: no fit");
  // Two causes lead here. A positive D means the separations are what is lacking; with neither D
  // nor pairs, the missing D is the one reported.
  if (!a.rateConstantPossible) {
    lines.push_back(a.diffusionForRate > 0 ? "k0: no pair of peaks to take the separation from"
                                           : "k0: needs D (fitted from the area, or given)");
  } else if (a.rateConstant.status == RateConstantStatus::Estimated) {
    lines.push_back("k0 = " + Printed("%.3e", a.rateConstant.k0) + " m/s +- " + Printed("%.1e", a.rateConstant.k0Error) +
                    " (Nicholson, alpha 0.5; from " + SpeedList(a, a.rateConstant.used) + ")");
  } else {
    lines.push_back(std::string("k0: ") + RateConstantWords(a.rateConstant.status));
  }
  return lines;
}

// Needs both a wide separation and a current fit, since the words qualify the fitted value;
// without a fit there is nothing to caution about.
std::string SeriesCaution(const SeriesAnalysis& a) {
  if (!a.kineticSeparation || !a.randlesSevcik) return {};
  return a.randlesSevcik->diffusionFitted ? "Peaks wider apart than reversible: D reads low; give D for k0"
                                          : "Peaks wider apart than reversible: the area reads low";
}

std::string SeriesTableCsv(const SeriesAnalysis& a) {
  std::string out =
      "file,speed_V_per_s,Epc_V,Epa_V,dEp_V,ipc_A,ipa_A,ipa_over_ipc,E_half_V\n";
  for (const SeriesRun& r : a.runs) {
    std::string file = r.file;
    // A name with a comma or a quote is quoted, its quotes doubled.
    if (file.find_first_of(",\"\n") != std::string::npos) {
      std::string quoted = "\"";
      // The name a"b is written as "a""b".
      for (char ch : file) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      file = quoted + "\"";
    }
    out += file + "," + Printed("%.9g", r.speed) + "," + Csv(r.cathodicPotential) + "," + Csv(r.anodicPotential) + "," +
           Csv(r.separation()) + "," + Csv(r.cathodicCurrent) + "," + Csv(r.anodicCurrent) + "," +
           Csv(r.currentRatio()) + "," + Csv(r.halfWavePotential()) + "\n";
  }
  return out;
}

bool SplitSpeedList(const std::string& list, std::vector<std::string>& speeds, std::string& error) {
  std::vector<std::string> items;
  std::size_t from = 0;
  // Runs once more after the last comma, so there is at least one item: an empty list yields a
  // single empty one, and "10, 20," yields an empty third, refused below by its number.
  while (true) {
    const std::size_t comma = list.find(',', from);
    items.push_back(Trimmed(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items[k].empty()) {
      error = items.size() == 1 ? "no sweep speeds given" : "sweep speed " + std::to_string(k + 1) + " of the list is empty";
      return false;
    }
  // The unit is taken from the last item alone. In "10 V/s, 20, 50 mV/s" the 20 becomes "20 mV/s",
  // while the 10 keeps its own unit.
  const std::string unit = UnitOf(items.back());
  if (unit.empty()) {
    error = "the last sweep speed needs its unit, as in \"10, 20, 50 mV/s\"";
    return false;
  }
  std::vector<std::string> out;
  for (const std::string& item : items) out.push_back(UnitOf(item).empty() ? item + " " + unit : item);
  // Assigned after every check has passed, so a refused list leaves the caller's `speeds` alone.
  speeds = std::move(out);
  return true;
}

bool ReadSeriesSpeeds(const std::string& list, std::vector<std::string>& texts, std::vector<double>& speeds,
                      std::string& refusal) {
  std::vector<std::string> items;
  if (!SplitSpeedList(list, items, refusal)) return false;
  std::vector<double> values;
  for (const std::string& text : items) {
    long double v = 0;
    if (!ParseSweepSpeed(text, v)) {
      refusal = text + " is refused by the sweep-speed rule";
      return false;
    }
    // Values are compared after conversion, not as texts, so two spellings that read as the same
    // double count as a repeat. The match is exact, with no tolerance.
    if (std::find(values.begin(), values.end(), double(v)) != values.end()) {
      refusal = text + " is given twice";
      return false;
    }
    values.push_back(double(v));
  }
  // Both outputs are replaced together at the end, entry k of one belonging to entry k of the
  // other; a refusal leaves both as they were.
  texts = std::move(items);
  speeds = std::move(values);
  return true;
}

std::string SeriesFileName(const std::string& stem, double speed) {
  const double mv = speed * 1000;
  char text[64];
  // The fixed three decimals guarantee a point in the text, which stops the stripping of zeros:
  // "100.000" shrinks to "100." and keeps its whole part.
  std::snprintf(text, sizeof text, "%.3f", mv);
  std::string digits = text;
  // Trailing zeros of the decimals go, and the point with them.
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  const std::size_t point = digits.find('.');
  const std::size_t whole = point == std::string::npos ? digits.size() : point;
  // Only the digits before the point count towards the three: 0.0025 V/s goes from "2.500" to
  // "2.5" to "002.5", and 1000 mV/s stays "1000".
  if (whole < 3) digits.insert(0, 3 - whole, '0');
  return stem + "-" + digits + "mVs.kvr";
}

}  // namespace kavro
