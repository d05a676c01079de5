// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SettingsRecord.h"

namespace kavro {

namespace {
// Turns the settings record into its fixed byte image and back. Encode and Decode walk the same
// offsets, so a change to one needs the same change in the other. Decode takes whatever the bytes
// hold; WithinLimits is the separate test to run before the indexes and texts are relied on.
constexpr std::size_t kNames = 12400, kLastMethodIndex = 12610, kCurrentMethod = 12611,
                      kDisplay = 12612;
}

SettingsRecord SettingsRecord::Defaults() {
  SettingsRecord r;
  r.methods.fill(MethodParameters::Defaults());
  r.methodNames.fill(ParamText{});
  r.methodNames[0].set("Standard");
  r.lastMethodIndex = 0;
  r.currentMethod = 0;
  r.displaySettings = DisplaySettings::Defaults();
  return r;
}

std::vector<uint8_t> SettingsRecord::Encode() const {
  std::vector<uint8_t> out(kSize, 0);
  for (int i = 0; i < kMaxMethods; ++i) {
    methods[i].Encode(out.data() + MethodParameters::kSize * i);
    methodNames[i].write(out.data() + kNames + ParamText::kSize * i);
  }
  out[kLastMethodIndex] = lastMethodIndex;
  out[kCurrentMethod] = currentMethod;
  displaySettings.Encode(out.data() + kDisplay);
  return out;
}

// `in` must point to kSize readable bytes, since no length is passed to check against.
SettingsRecord SettingsRecord::Decode(const uint8_t* in) {
  SettingsRecord r;
  for (int i = 0; i < kMaxMethods; ++i) {
    r.methods[i] = MethodParameters::Decode(in + MethodParameters::kSize * i);
    r.methodNames[i].read(in + kNames + ParamText::kSize * i);
  }
  r.lastMethodIndex = in[kLastMethodIndex];
  r.currentMethod = in[kCurrentMethod];
  r.displaySettings = DisplaySettings::Decode(in + kDisplay);
  return r;
}

bool SettingsRecord::WithinLimits() const {
  // Together the two tests keep currentMethod a valid index too: 9 and 9 pass, 3 and 4 fail.
  if (lastMethodIndex >= kMaxMethods || currentMethod > lastMethodIndex) return false;
  // All ten slots are tested, even those above lastMethodIndex.
  for (int i = 0; i < kMaxMethods; ++i) {
    if (!methods[i].TextsTerminated() || !methodNames[i].terminated()) return false;
  }
  return displaySettings.TextsTerminated();
}

}  // namespace kavro
