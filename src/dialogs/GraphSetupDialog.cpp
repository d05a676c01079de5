// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/GraphSetupDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "graph/Graph.h"
#include "graph/GraphPreview.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

namespace {

// The dialog's layout is given in dialog units; with the 8 x 16 pixel
// system font one unit is 2 pixels each way. The preview's own pixel
// coordinates are laid out for this scale.
QRect Units(int x, int y, int w, int h) { return QRect(2 * x, 2 * y, 2 * w, 2 * h); }

template <typename T>
T* Place(QWidget* parent, const QString& text, QRect at) {
  auto* w = new T(text, parent);
  w->setGeometry(at);
  return w;
}

template <typename T>
T* Place(QWidget* parent, ControlId id, const QString& text, QRect at) {
  T* w = Place<T>(parent, text, at);
  w->setObjectName(ControlName(id));
  return w;
}

// Shows the preview image; drawing happens only at the moments the dialog
// draws the preview, never from this widget's own painting.
class PreviewArea : public QWidget {
 public:
  PreviewArea(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(GraphPreviewRect());
  }
 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, image_);
  }
 private:
  const QImage& image_;
};

struct MarkButton {
  GraphSetupControl id;
  const char* text;
  int y, width;
  int16_t style;
};
constexpr MarkButton kMarkButtons[] = {{GraphSetupControl::MarkNone, "none", 21, 28, 5},
                                       {GraphSetupControl::MarkDots, "dots", 32, 25, 2},
                                       {GraphSetupControl::MarkDashLine, "dash line", 43, 41, 1},
                                       {GraphSetupControl::MarkSolidLine, "solid line", 54, 42, 0}};

}  // namespace

bool ParsePartitionCount(std::string_view text, int16_t& count) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  bool digits = i < text.size();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') { digits = false; break; }
    value = value * 10 + (c - '0');
    if (value > 32767) { digits = false; break; }
  }
  if (!digits) value = 0;
  if (negative) value = -value;
  if (value < 2 || value > 255) return false;
  count = static_cast<int16_t>(value);
  return true;
}

GraphSetupDialog::GraphSetupDialog(Desk& desk, const GraphSettings& settings, QWidget* parent,
                                   bool numbersAtGridLines)
    : QDialog(parent), desk_(desk), copy_(settings) {
  setObjectName(QStringLiteral("GRAPH_SETUP"));
  setWindowTitle(QStringLiteral("Graph setup"));
  setFixedSize(Units(0, 0, 180, 114).size());

  Place<QGroupBox>(this, GraphSetupControl::MarkType, QStringLiteral("Mark type"), Units(5, 7, 54, 62));
  for (const MarkButton& b : kMarkButtons) {
    auto* r = Place<QRadioButton>(this, b.id, QString::fromLatin1(b.text), Units(12, b.y, b.width, 12));
    r->setAutoExclusive(false);  // the dialog sets and clears them itself
    r->setChecked(copy_.markStyle == b.style);
    const int16_t style = b.style;
    connect(r, &QRadioButton::clicked, this, [this, style] { ChooseMarkStyle(style); });
  }
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  frame->setGeometry(Units(5, 76, 54, 32));
  Place<QLabel>(this, QStringLiteral("Axis partition"), Units(10, 79, 46, 8));
  parts_ = new QLineEdit(QString::number(copy_.partitionCount), this);
  parts_->setObjectName(ControlName(GraphSetupControl::PartitionCount));
  parts_->setMaxLength(20);
  parts_->setGeometry(Units(17, 91, 30, 12));

  Place<QGroupBox>(this, GraphSetupControl::Colours, QStringLiteral("Colors"), Units(62, 7, 113, 62));
  previewArea_ = new PreviewArea(preview_, this);
  auto colourButton = [this](GraphSetupControl id, const char* text, int y, Rgb GraphSettings::*field) {
    auto* b = Place<QPushButton>(this, id, QString::fromLatin1(text), Units(123, y, 46, 14));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, field] { ChooseColour(copy_.*field); });
  };
  colourButton(GraphSetupControl::TraceColour, "&Line", 16, &GraphSettings::traceColour);
  colourButton(GraphSetupControl::MarkColour, "&Mark", 33, &GraphSettings::markColour);
  colourButton(GraphSetupControl::BackgroundColour, "&Background", 50,
               &GraphSettings::backgroundColour);

  numbers_ = Place<QCheckBox>(this, GraphSetupControl::NumbersAtGridLines,
                              QStringLiteral("Numbers at grid lines"), Units(64, 71, 110, 11));
  numbers_->setChecked(numbersAtGridLines);

  auto* cancel =
      Place<QPushButton>(this, DialogButton::Cancel, QStringLiteral("&Cancel"), Units(85, 84, 38, 14));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = Place<QPushButton>(this, DialogButton::Ok, QStringLiteral("&OK"), Units(132, 84, 38, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &GraphSetupDialog::accept);

  // One timer, stopped at its first expiry: the first preview appears when
  // the dialog is on the screen.
  previewTimer_.setSingleShot(true);
  previewTimer_.setInterval(kPreviewDelayMs);
  connect(&previewTimer_, &QTimer::timeout, this, &GraphSetupDialog::DrawPreview);
  previewTimer_.start();
}

void GraphSetupDialog::ChooseMarkStyle(int16_t style) {
  for (const MarkButton& b : kMarkButtons)
    if (auto* r = Control<QRadioButton>(*this, b.id)) r->setChecked(b.style == style);
  copy_.markStyle = style;
  DrawPreview();
}

void GraphSetupDialog::ChooseColour(Rgb& colour) {
  if (std::optional<QColor> c = desk_.ChooseColour(this, ColourOf(colour), copy_.customColours))
    colour = RgbOf(*c);
  DrawPreview();
}

void GraphSetupDialog::DrawPreview() {
  QRect area = GraphPreviewRect();
  preview_ = QImage(area.size(), QImage::Format_RGB32);
  preview_.fill(palette().color(QPalette::Window));
  QPainter p(&preview_);
  p.translate(-area.topLeft());
  DrawGraphPreview(p, copy_);
  p.end();
  previewArea_->update();
}

void GraphSetupDialog::accept() {
  int16_t count = 0;
  if (!ParsePartitionCount(parts_->text().toStdString(), count)) {
    desk_.Message(this, QStringLiteral("Invalid value of parts"), QStringLiteral("Graph setup"),
                  Icon::Exclamation, Buttons::Ok);
    return;
  }
  copy_.partitionCount = count;
  QDialog::accept();
}

bool GraphSetupDialog::numbersAtGridLines() const { return numbers_->isChecked(); }

bool RunGraphSetup(Desk& desk, QWidget* owner, GraphSettings& settings, bool* numbersAtGridLines) {
  GraphSetupDialog dialog(desk, settings, owner, numbersAtGridLines ? *numbersAtGridLines : true);
  if (desk.Exec(dialog) != QDialog::Accepted) return false;
  settings = dialog.settings();
  if (numbersAtGridLines) *numbersAtGridLines = dialog.numbersAtGridLines();
  return true;
}

}  // namespace kavro
