// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A paint device of a given size and resolution that records what is drawn
// on it (lines, rectangles, text) with the pen, font and clip in effect, so
// page geometry is checked in exact device units.

#include <QFont>
#include <QLineF>
#include <QPaintDevice>
#include <QPen>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

namespace kavro::test {

struct Drawn {
  enum class Kind { Line, Rect, Text, Other };
  Kind kind = Kind::Other;
  QLineF line;       // Line
  QRectF rect;       // Rect
  QPointF position;  // Text: start of the baseline
  QString text;      // Text
  QPen pen;
  QFont font;
  bool clipped = false;
  QRect clip;        // bounding rectangle of the clip, when clipped
};

class RecordingDevice : public QPaintDevice {
 public:
  RecordingDevice(QSize pixels, int dpi);
  ~RecordingDevice() override;
  QPaintEngine* paintEngine() const override;

  std::vector<Drawn> drawn;
  std::vector<Drawn> Lines() const { return Of(Drawn::Kind::Line); }
  std::vector<Drawn> Texts() const { return Of(Drawn::Kind::Text); }
  std::vector<Drawn> Rects() const { return Of(Drawn::Kind::Rect); }

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  std::vector<Drawn> Of(Drawn::Kind kind) const;
  QSize pixels_;
  int dpi_;
  std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace kavro::test
