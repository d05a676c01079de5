// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/MethodParameters.h"

#include "data/ByteCodec.h"

namespace kavro {

// Converts a method's parameters between the struct and its 1240-byte stored block, and supplies
// the default set. Encode and Decode share one table of offsets: the eleven short texts go through
// ForEachText, the remaining fields are handled one by one, so both directions must change
// together. Neither is told a buffer length, so the caller must provide all 1240 bytes. Decode
// doesn't judge the texts; DecodeMeasurement calls TextsTerminated afterwards and refuses the
// block if that fails.
const char* const kDefaultDescription = "Date & time: \r\nName: \r\nOperator: \r\n";

namespace {
// Offsets of the stored block.
constexpr std::size_t kElectrodes = 0, kCurrentMin = 1, kCurrentMax = 22, kBegin = 43,
                      kMin = 64, kMax = 85, kEnd = 106, kUnit = 127, kFrequencyMin = 148,
                      kFrequencyMax = 169, kSweepSpeed = 190, kCycles = 211, kStep = 212,
                      kBaseFrequency = 218, kDescription = 239;

// The text fields with their offsets, for the codec and the terminator check.
template <typename P, typename F>
void ForEachText(P& p, F&& f) {
  f(p.currentMinText, kCurrentMin);
  f(p.currentMaxText, kCurrentMax);
  f(p.beginPotentialText, kBegin);
  f(p.minPotentialText, kMin);
  f(p.maxPotentialText, kMax);
  f(p.endPotentialText, kEnd);
  f(p.potentialUnitText, kUnit);
  f(p.frequencyMinText, kFrequencyMin);
  f(p.frequencyMaxText, kFrequencyMax);
  f(p.sweepSpeedText, kSweepSpeed);
  // The fields lie without gaps: a short text takes 21 bytes, so this one runs from 218 to 238 and
  // the description starts at 239; its 1001 bytes end the block at 1240.
  f(p.baseFrequencyText, kBaseFrequency);
}
}  // namespace

MethodParameters MethodParameters::Defaults() {
  MethodParameters p;
  p.electrodes = 2;
  p.currentMinText.set("-1");
  p.currentMaxText.set("1 uA");
  p.beginPotentialText.set("0");
  p.minPotentialText.set("-200");
  p.maxPotentialText.set("200");
  p.endPotentialText.set("0");
  p.potentialUnitText.set("mV");
  p.frequencyMinText.set("0");
  p.frequencyMaxText.set("10 MHz");
  p.sweepSpeedText.set("10 mV/s");
  p.cycles = 1;
  // The stored value of 0.001, so that the defaults encode to 77 8D 97 6E 12 03.
  p.potentialStep = RoundToReal48(0.001L);
  p.baseFrequencyText.set("0 Hz");
  p.description.set(kDefaultDescription);
  return p;
}

void MethodParameters::Encode(uint8_t* out) const {
  out[kElectrodes] = electrodes;
  ForEachText(*this, [out](const auto& t, std::size_t at) { t.write(out + at); });
  out[kCycles] = cycles;
  // Six bytes, 212 to 217, right up to the base frequency text at 218.
  le::PutReal(out + kStep, potentialStep);
  description.write(out + kDescription);
}

MethodParameters MethodParameters::Decode(const uint8_t* in) {
  MethodParameters p;
  p.electrodes = in[kElectrodes];
  ForEachText(p, [in](auto& t, std::size_t at) { t.read(in + at); });
  p.cycles = in[kCycles];
  p.potentialStep = le::GetReal(in + kStep);
  p.description.read(in + kDescription);
  return p;
}

bool MethodParameters::TextsTerminated() const {
  bool ok = description.terminated();
  ForEachText(*this, [&ok](const auto& t, std::size_t) { ok = ok && t.terminated(); });
  return ok;
}

}  // namespace kavro
