// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ScanRateResultsDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/SafeFile.h"
#include "graph/ScanRatePlots.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

namespace {

// The three plots, drawn again at every size.
class PlotsView : public QWidget {
 public:
  PlotsView(const SeriesAnalysis& a, QWidget* parent) : QWidget(parent), analysis_(a) {
    setMinimumSize(900, 300);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSeriesPlots(p, rect(), analysis_);
  }

 private:
  const SeriesAnalysis& analysis_;
};

QString Cell(const std::optional<double>& v, double scale, int decimals) {
  return v ? QString::number(*v * scale, 'f', decimals) : QStringLiteral("-");
}

}  // namespace

ScanRateResultsDialog::ScanRateResultsDialog(Desk& desk, const SeriesAnalysis& analysis, const QString& folder,
                                             QWidget* parent)
    : QDialog(parent), desk_(desk), analysis_(analysis), folder_(folder) {
  setObjectName(QStringLiteral("SCAN_RATE_RESULTS"));
  setWindowTitle(QStringLiteral("Scan-rate series"));
  auto* table = new QTableWidget(int(analysis_.runs.size()), 9, this);
  table->setObjectName(ControlName(ScanRateResultsControl::Table));
  table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Speed (mV/s)"), QStringLiteral("Epc (mV)"),
                                    QStringLiteral("Epa (mV)"), QStringLiteral("dEp (mV)"), QStringLiteral("ipc (uA)"),
                                    QStringLiteral("ipa net (uA)"), QStringLiteral("ipa/ipc"),
                                    QStringLiteral("E1/2 (mV)")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  for (int row = 0; row < int(analysis_.runs.size()); ++row) {
    const SeriesRun& r = analysis_.runs[std::size_t(row)];
    const QString cells[9] = {QFileInfo(QString::fromStdString(r.file)).fileName(),
                              QString::number(r.speed * 1000, 'g', 4),
                              Cell(r.cathodicPotential, 1000, 1),
                              Cell(r.anodicPotential, 1000, 1),
                              Cell(r.separation(), 1000, 1),
                              Cell(r.cathodicCurrent, 1e6, 4),
                              Cell(r.anodicCurrent, 1e6, 4),
                              Cell(r.currentRatio(), 1, 3),
                              Cell(r.halfWavePotential(), 1000, 1)};
    for (int col = 0; col < 9; ++col) table->setItem(row, col, new QTableWidgetItem(cells[col]));
    table->item(row, 0)->setToolTip(QString::fromStdString(r.file));
  }
  table->resizeColumnsToContents();
  table->setMinimumHeight(60 + 26 * int(analysis_.runs.size()));
  auto* plots = new PlotsView(analysis_, this);
  plots->setObjectName(ControlName(ScanRateResultsControl::Plots));
  QString summary;
  for (const std::string& line : SeriesSummaryLines(analysis_))
    summary += (summary.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(line);
  auto* words = new QLabel(summary, this);
  words->setObjectName(ControlName(ScanRateResultsControl::Summary));
  words->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setObjectName(ControlName(DialogButton::Ok));
  auto add = [&](const QString& label, ScanRateResultsControl id, void (ScanRateResultsDialog::*action)()) {
    QPushButton* b = buttons->addButton(label, QDialogButtonBox::ActionRole);
    b->setObjectName(ControlName(id));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, action);
  };
  add(QStringLiteral("Export &table..."), ScanRateResultsControl::ExportTable, &ScanRateResultsDialog::ExportTable);
  add(QStringLiteral("Export &plots..."), ScanRateResultsControl::ExportPlots, &ScanRateResultsDialog::ExportPlots);
  add(QStringLiteral("&Print..."), ScanRateResultsControl::PrintReport, &ScanRateResultsDialog::PrintReport);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table);
  layout->addWidget(plots, 1);
  layout->addWidget(words);
  layout->addWidget(buttons);
}

void ScanRateResultsDialog::Refused(const std::string& path, const std::string& reason) {
  desk_.Message(this, QString::fromStdString("Cannot write " + path + ": " + reason), windowTitle(), Icon::Exclamation,
                Buttons::Ok);
}

void ScanRateResultsDialog::ExportTable() {
  FileRequest request;
  request.initialDirectory = folder_;
  request.filters = {{QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral("*.csv")}};
  request.defaultExtension = QStringLiteral("csv");
  request.confirmOverwrite = true;
  const FileChoice choice = desk_.SaveFile(this, request);
  if (!choice.accepted) return;
  const std::string path = choice.path.toStdString();
  if (std::string reason; !WriteFileSafely(path, SeriesTableCsv(analysis_), reason)) Refused(path, reason);
}

void ScanRateResultsDialog::ExportPlots() {
  FileRequest request;
  request.initialDirectory = folder_;
  request.filters = {{QStringLiteral("PNG image (*.png)"), QStringLiteral("*.png")},
                     {QStringLiteral("SVG drawing (*.svg)"), QStringLiteral("*.svg")}};
  request.defaultExtension = QStringLiteral("png");
  request.confirmOverwrite = true;
  FileChoice choice = desk_.SaveFile(this, request);
  if (!choice.accepted) return;
  // A name without an extension takes the chosen filter's.
  if (!choice.path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
      !choice.path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
    choice.path += choice.filterIndex == 2 ? QStringLiteral(".svg") : QStringLiteral(".png");
  const std::string path = choice.path.toStdString();
  if (std::string reason; !WriteSeriesPlots(path, analysis_, reason)) Refused(path, reason);
}

void ScanRateResultsDialog::PrintReport() {
  QPrinter printer(QPrinter::HighResolution);
  if (!desk_.Print(this, printer)) return;
  QPainter p;
  if (!p.begin(&printer)) {
    desk_.Message(this, QStringLiteral("The printer could not be started."), windowTitle(), Icon::Exclamation,
                  Buttons::Ok);
    return;
  }
  DrawSeriesReport(p, printer.pageLayout().paintRectPixels(printer.resolution()).translated(
                          -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()),
                   analysis_, windowTitle());
  p.end();
}

}  // namespace kavro
