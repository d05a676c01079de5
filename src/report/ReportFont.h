// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report font is kept as the platform's 50-byte logical-font record.
// These map it to Qt fonts and back, so a record written by any earlier
// version of the program shows its font and one written here keeps the
// record's layout (the fields Qt has no use for are carried through).

#include <QColor>
#include <QFont>

#include "data/DisplaySettings.h"

namespace kavro {

// Record heights are in screen units: pixels of a 96 dot-per-inch screen.
// Positive heights are cell heights, negative ones character heights; both
// are taken as the font's pixel size.
inline constexpr int kScreenDpi = 96;

// The font the chooser starts from: point size from the record's height at
// screen resolution, weight, italic, underline, strike-out, face name.
QFont FontOfLogFont(const LogFont& record);

// The same font sized in device pixels for a printer page: `pixelHeight`
// is the record's height already scaled for the device.
QFont DeviceFontOfLogFont(const LogFont& record, int pixelHeight);

// The record of a chosen font. Starts from `base` so that width,
// escapement, orientation, character set, precisions, quality and pitch
// stay; the height stays as stored when the font's size is the one the
// record already describes.
LogFont LogFontOfFont(const QFont& font, const LogFont& base);

// Stored colours (red, green, blue, 0) and Qt colours.
QColor QColorOfRgb(const Rgb& rgb);
Rgb RgbOfQColor(const QColor& colour);

}  // namespace kavro
