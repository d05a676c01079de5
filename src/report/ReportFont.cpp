// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavro {

namespace {

// A record weight of 0 means "don't care", shown as the normal weight.
QFont::Weight QtWeight(int16_t weight) {
  if (weight <= 0) return QFont::Normal;
  // The upper bound matters: a stored weight can reach 32767, while Qt's scale ends at 1000.
  return static_cast<QFont::Weight>(std::clamp<int>(weight, 1, 1000));
}

// Leaves the size to the callers, which set it in points or in pixels.
void ApplyStyle(QFont& font, const LogFont& record) {
  font.setFamily(QString::fromLatin1(record.faceName.str()));
  font.setWeight(QtWeight(record.weight));
  font.setItalic(record.italic != 0);
  font.setUnderline(record.underline != 0);
  font.setStrikeOut(record.strikeOut != 0);
}

// Height 0 asks for the default size, the record's own default of 12.
int ScreenHeight(const LogFont& record) {
  // The sign is dropped; widened to int, even -32768 has a positive counterpart.
  int h = std::abs(static_cast<int>(record.height));
  return h == 0 ? 12 : h;
}

}  // namespace

QFont FontOfLogFont(const LogFont& record) {
  QFont font;
  ApplyStyle(font, record);
  // For example, height -16 gives 16 * 72 / 96 = 12 points, and height 0 gives 9.
  font.setPointSizeF(ScreenHeight(record) * 72.0 / kScreenDpi);
  return font;
}

QFont DeviceFontOfLogFont(const LogFont& record, int pixelHeight) {
  QFont font;
  ApplyStyle(font, record);
  // Qt needs a pixel size above zero, so a height scaled down to 0 becomes 1.
  font.setPixelSize(std::max(1, std::abs(pixelHeight)));
  return font;
}

LogFont LogFontOfFont(const QFont& font, const LogFont& base) {
  LogFont r = base;
  // pixelSize() is -1 for a font sized in points; 12 points then become 12 * 96 / 72 = 16 pixels.
  int pixels = font.pixelSize() > 0
                   ? font.pixelSize()
                   : static_cast<int>(std::lround(font.pointSizeF() * kScreenDpi / 72.0));
  // Compares magnitudes, so a base height of 16 or -16 survives a 16-pixel font with its sign; a
  // new size is stored negative, capped to fit 16 bits.
  if (pixels > 0 && pixels != ScreenHeight(base))
    r.height = static_cast<int16_t>(-std::min(pixels, 32767));
  // With a base weight of 0, a normal font keeps 0 and a bold one stores 700.
  int weight = static_cast<int>(font.weight());
  // Keep "don't care" when the font is of normal weight.
  if (!(base.weight <= 0 && weight == QFont::Normal)) r.weight = static_cast<int16_t>(weight);
  r.italic = font.italic() ? 1 : 0;
  r.underline = font.underline() ? 1 : 0;
  r.strikeOut = font.strikeOut() ? 1 : 0;
  QByteArray face = font.family().toLatin1();
  r.faceName.set(std::string_view(face.constData(), static_cast<std::size_t>(face.size())));
  return r;
}

QColor QColorOfRgb(const Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

Rgb RgbOfQColor(const QColor& colour) {
  // Alpha is dropped, as the record has no place for it.
  return Rgb{static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
             static_cast<uint8_t>(colour.blue()), 0};
}

}  // namespace kavro
