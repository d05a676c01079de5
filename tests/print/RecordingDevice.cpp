// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingDevice.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

namespace kavro::test {

namespace {

class RecordingEngine : public QPaintEngine {
 public:
  explicit RecordingEngine(std::vector<Drawn>& out) : QPaintEngine(AllFeatures), out_(out) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return User; }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { Add(Drawn::Kind::Other); }

  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) Add(Drawn::Kind::Line).line = lines[i];
  }
  void drawLines(const QLine* lines, int count) override {
    for (int i = 0; i < count; ++i) Add(Drawn::Kind::Line).line = QLineF(lines[i]);
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) Add(Drawn::Kind::Rect).rect = rects[i];
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) Add(Drawn::Kind::Rect).rect = QRectF(rects[i]);
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    Drawn& d = Add(Drawn::Kind::Text);
    d.position = p;
    d.text = item.text();
    d.font = item.font();
  }
  void drawPath(const QPainterPath&) override { Add(Drawn::Kind::Other); }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { Add(Drawn::Kind::Other); }

 private:
  Drawn& Add(Drawn::Kind kind) {
    Drawn d;
    d.kind = kind;
    if (QPainter* p = painter()) {
      d.pen = p->pen();
      d.font = p->font();
      d.clipped = p->hasClipping();
      if (d.clipped) d.clip = p->clipBoundingRect().toAlignedRect();
    }
    out_.push_back(d);
    return out_.back();
  }
  std::vector<Drawn>& out_;
};

}  // namespace

RecordingDevice::RecordingDevice(QSize pixels, int dpi)
    : pixels_(pixels), dpi_(dpi), engine_(std::make_unique<RecordingEngine>(drawn)) {}

RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const { return engine_.get(); }

int RecordingDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return pixels_.width();
    case PdmHeight: return pixels_.height();
    case PdmWidthMM: return pixels_.width() * 254 / (10 * dpi_);
    case PdmHeightMM: return pixels_.height() * 254 / (10 * dpi_);
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
  }
}

std::vector<Drawn> RecordingDevice::Of(Drawn::Kind kind) const {
  std::vector<Drawn> out;
  for (const Drawn& d : drawn)
    if (d.kind == kind) out.push_back(d);
  return out;
}

}  // namespace kavro::test
