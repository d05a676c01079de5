// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/DisplaySettings.h"

#include "data/ByteCodec.h"

namespace kavro {

namespace {

// Converts the display settings to and from their 245-byte record, field by field at fixed
// offsets. Encode and Decode mirror each other through the same kind of colour and font helpers,
// so an offset changed in one must change in the other, or stored records read back wrong. Neither
// checks the range of a number, and a separate test tells whether the stored texts are terminated.
void PutRgb(uint8_t* p, const Rgb& c) {
  p[0] = c.red;
  p[1] = c.green;
  p[2] = c.blue;
  p[3] = c.zero;
}
// Keeps the fourth byte as read, so whatever it holds goes back out on the next write.
Rgb GetRgb(const uint8_t* p) { return Rgb{p[0], p[1], p[2], p[3]}; }

// LOGFONT, 50 bytes: five int16, eight bytes, the 32-byte face name.
void PutFont(uint8_t* p, const LogFont& f) {
  le::PutI16(p + 0, f.height);
  le::PutI16(p + 2, f.width);
  le::PutI16(p + 4, f.escapement);
  le::PutI16(p + 6, f.orientation);
  le::PutI16(p + 8, f.weight);
  p[10] = f.italic;
  p[11] = f.underline;
  p[12] = f.strikeOut;
  p[13] = f.charSet;
  p[14] = f.outPrecision;
  p[15] = f.clipPrecision;
  p[16] = f.quality;
  p[17] = f.pitchAndFamily;
  // The face name takes the remaining 32 bytes, 18 to 49.
  f.faceName.write(p + 18);
}
LogFont GetFont(const uint8_t* p) {
  LogFont f;
  f.height = le::GetI16(p + 0);
  f.width = le::GetI16(p + 2);
  f.escapement = le::GetI16(p + 4);
  f.orientation = le::GetI16(p + 6);
  f.weight = le::GetI16(p + 8);
  f.italic = p[10];
  f.underline = p[11];
  f.strikeOut = p[12];
  f.charSet = p[13];
  f.outPrecision = p[14];
  f.clipPrecision = p[15];
  f.quality = p[16];
  f.pitchAndFamily = p[17];
  f.faceName.read(p + 18);
  return f;
}

}  // namespace

void DisplaySettings::Encode(uint8_t* out) const {
  const GraphSettings& g = graphSettings;
  le::PutI16(out + 0, g.markStyle);
  le::PutI16(out + 2, g.partitionCount);
  PutRgb(out + 4, g.traceColour);
  PutRgb(out + 8, g.markColour);
  PutRgb(out + 12, g.backgroundColour);
  // Sixteen colours of 4 bytes: the last starts at 16 + 4*15 = 76 and ends just before the carried
  // bytes at 80.
  for (std::size_t i = 0; i < g.customColours.size(); ++i) PutRgb(out + 16 + 4 * i, g.customColours[i]);
  for (std::size_t i = 0; i < unused80.size(); ++i) out[80 + i] = unused80[i];
  dataDirectory.write(out + 84);
  const PageSetup& s = pageSetup;
  // Four reals of 6 bytes fill 152 to 175; the 50-byte font after them ends just before 226.
  le::PutReal(out + 152, s.frameWidth);
  le::PutReal(out + 158, s.frameHeight);
  le::PutReal(out + 164, s.leftMargin);
  le::PutReal(out + 170, s.topMargin);
  PutFont(out + 176, s.reportFont);
  PutRgb(out + 226, s.textColour);
  PutRgb(out + 230, s.lineColour);
  out[234] = currentInput;
  out[235] = microbalanceInput;
  out[236] = referenceInput;
  out[237] = differenceInput;
  out[238] = frequencyMeterRange;
  // Five single bytes before this leave the int16 fields at odd offsets. PutI16 writes byte by
  // byte, so alignment does not matter; the last field ends at 243 + 2 = 245, the record's size.
  le::PutI16(out + 239, Stored(analysisMode));
  le::PutI16(out + 241, Stored(frequencySource));
  le::PutI16(out + 243, dampingPercent);
}

DisplaySettings DisplaySettings::Decode(const uint8_t* in) {
  DisplaySettings d;
  GraphSettings& g = d.graphSettings;
  g.markStyle = le::GetI16(in + 0);
  g.partitionCount = le::GetI16(in + 2);
  g.traceColour = GetRgb(in + 4);
  g.markColour = GetRgb(in + 8);
  g.backgroundColour = GetRgb(in + 12);
  for (std::size_t i = 0; i < g.customColours.size(); ++i) g.customColours[i] = GetRgb(in + 16 + 4 * i);
  for (std::size_t i = 0; i < d.unused80.size(); ++i) d.unused80[i] = in[80 + i];
  d.dataDirectory.read(in + 84);
  PageSetup& s = d.pageSetup;
  s.frameWidth = le::GetReal(in + 152);
  s.frameHeight = le::GetReal(in + 158);
  s.leftMargin = le::GetReal(in + 164);
  s.topMargin = le::GetReal(in + 170);
  s.reportFont = GetFont(in + 176);
  s.textColour = GetRgb(in + 226);
  s.lineColour = GetRgb(in + 230);
  d.currentInput = in[234];
  d.microbalanceInput = in[235];
  d.referenceInput = in[236];
  d.differenceInput = in[237];
  d.frequencyMeterRange = in[238];
  // As read, a number no enumerator names included (see DisplayModes.h).
  d.analysisMode = static_cast<AnalysisMode>(le::GetI16(in + 239));
  d.frequencySource = static_cast<FrequencySource>(le::GetI16(in + 241));
  d.dampingPercent = le::GetI16(in + 243);
  return d;
}

// Covers both texts of the record, the directory and the font's face name. Decode does not call
// it, so a caller that needs terminated texts has to ask after decoding.
bool DisplaySettings::TextsTerminated() const {
  return dataDirectory.terminated() && pageSetup.reportFont.faceName.terminated();
}

}  // namespace kavro
