// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A method measured at several sweep speeds: the peaks of each run, and
// what the fits make of them. SI units throughout (V, A, V/s, m^2, m^2/s,
// mol/m^3, K, m/s).

#include <optional>
#include <string>
#include <vector>

#include "analysis/ScanRateFits.h"

namespace kavro {

// The peaks of one run's analysed cycle: the cathodic peak and the first
// anodic peak after it, their currents above the baseline (net), and the
// numbers derived from the pair.
struct SeriesRun {
  std::string file;
  double speed = 0;  // V/s
  std::optional<double> cathodicPotential, anodicPotential;  // Epc, Epa
  std::optional<double> cathodicCurrent, anodicCurrent;      // ipc (< 0), ipa net
  std::optional<double> separation() const;                  // Epa - Epc
  std::optional<double> halfWavePotential() const;           // (Epa + Epc) / 2
  std::optional<double> currentRatio() const;                // ipa / |ipc|
};

// Which peak the current fits take: the cathodic one when every run has
// it (the oxidised form in solution), else the anodic one.
enum class FittedPeak { Cathodic, Anodic };

struct SeriesAnalysis {
  std::vector<SeriesRun> runs;  // in rising speed
  CouplePhysics couple;
  FittedPeak peak = FittedPeak::Cathodic;
  std::optional<RandlesSevcikResult> randlesSevcik;
  std::optional<LogSlopeResult> logSlope;
  RateConstantResult rateConstant;  // its `used`: indices of `runs`
  // The D that k0 was computed with: the fitted one, or the one given.
  double diffusionForRate = 0;
  bool rateConstantPossible = false;  // a D to compute it with, and separations
  // A pair of peaks wider apart than a reversible couple's by more than
  // 5 mV at some speed: the current fits read such peaks as a reversible
  // wave's, so a D fitted from them reads low (the area high), and k0 with
  // it.
  bool kineticSeparation = false;
};

// "peaks wider apart than reversible: D reads low; give D for k0" (or the
// area's words), when the fits met kinetic separations; empty otherwise.
std::string SeriesCaution(const SeriesAnalysis& a);

// The fits over `runs` (any order; sorted by speed in the result). Runs
// without the fitted peak are left out of the current fits; runs without a
// pair are left out of k0.
SeriesAnalysis AnalyzeSeries(std::vector<SeriesRun> runs, const CouplePhysics& couple);

// The table as text lines of at most 80 columns (speed in mV/s,
// potentials in mV, currents in uA), with two header lines; "-" where a
// peak is missing.
std::vector<std::string> SeriesTableLines(const SeriesAnalysis& a);
// The results in words: the Randles-Sevcik slope with R^2 and D (or the
// area) with its standard error, the log-log slope and what it says, and
// k0 with the speeds it was taken from, or why there is none.
std::vector<std::string> SeriesSummaryLines(const SeriesAnalysis& a);
// The table as comma-separated values in SI units, one header row.
std::string SeriesTableCsv(const SeriesAnalysis& a);

// The couple as a user types it: n; the area in cm^2 or D in cm^2/s (the
// other left empty: it is what the fit gives); the concentration in mM;
// the temperature in C. An empty text takes the simulated couple's value
// (1 electron, 0.1 cm^2, 0.07 mM, 25 C); D has none, so an empty D with an
// empty area fits D over 0.1 cm^2.
struct CoupleTexts {
  std::string electrons, area, diffusion, concentration, temperature;
};
// false, with `error` naming the quantity and what it takes, for a text
// that is no number in its range, or both area and D given; `c` is then
// left as it was.
bool CoupleFromTexts(const CoupleTexts& t, CouplePhysics& c, std::string& error);

// The sweep speeds of a series as typed: numbers separated by commas, the
// unit after the last one ("10, 20, 50 mV/s"); a number may carry its own
// unit ("10 mV/s, 0.1 V/s"). Each text returned carries its unit, ready for
// the sweep-speed rule. false, with `error` naming the item, for an empty
// list or item, or a list whose last item has no unit.
bool SplitSpeedList(const std::string& list, std::vector<std::string>& speeds, std::string& error);

// The speeds of a list as the runs take them: split (SplitSpeedList), each
// read by the sweep-speed rule, none given twice; `speeds` in V/s, in the
// order given. false, with `refusal` naming the speed, otherwise.
bool ReadSeriesSpeeds(const std::string& list, std::vector<std::string>& texts, std::vector<double>& speeds,
                      std::string& refusal);

// The file of one speed: "<stem>-010mVs.kvr" (the speed in mV/s, its whole
// part to three digits, decimals kept where it has them: "-002.5mVs").
std::string SeriesFileName(const std::string& stem, double speed);

}  // namespace kavro
