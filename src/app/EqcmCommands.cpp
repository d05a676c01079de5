// SPDX-License-Identifier: GPL-3.0-or-later
// Commands 205 (Peaks...) and 607 (Crystal...), and the comma-separated
// export: what the microbalance adds to a voltammogram.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Commands.h"
#include "app/Messages.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"
#include "dialogs/CrystalDialog.h"
#include "analysis/Analysis.h"
#include "analysis/CvPeaks.h"
#include "analysis/EqcmAnalysis.h"
#include "ui/ControlIds.h"

namespace kavro {

namespace {

QString Millivolts(long double volts) {
  return QString::fromStdString(FormatFixed(volts * 1000, 1)) + QStringLiteral(" mV");
}

QString Microamperes(long double amperes) {
  return QString::fromStdString(FormatFixed(amperes * 1e6, 3)) + QStringLiteral(" uA");
}

}  // namespace

std::string CrystalSettingsTarget(const Workbench& wb) {
  return CrystalSettingsPath(wb.folders.config, wb.crystalSettingsFile);
}

void EditCrystalSettings(Context& c) {
  Workbench& wb = c.wb;
  const std::string target = CrystalSettingsTarget(wb);
  CrystalDialog dialog(
      c.desk, wb.crystal,
      [&](const CrystalSettings& s) -> std::string {
        std::string reason;
        if (!WriteFileSafely(target, CrystalSettingsText(s), reason,
                             CrystalSettingsNaming(wb.crystalSettingsFile)))
          return target + " cannot be written: " + reason;
        wb.crystal = s;
        wb.crystalRefused = false;
        return {};
      },
      c.shell.Window());
  if (c.desk.Exec(dialog) == QDialog::Accepted) c.shell.RepaintGraph();
}

void ShowPeaks(Context& c) {
  const PointCollection& points = c.wb.measurement.points;
  PeakMethod method;
  method.currentLimit = c.wb.measurement.currentLimit;
  // The background picked on the graph, as `kavro peaks --background-from`.
  const std::optional<Background>& background = c.wb.measurement.background;
  if (background && std::size_t(background->hi) < points.size()) method.backgroundCurrent = background->meanCurrent;
  // A stretch marked with the cursor and the marker is the baseline's
  // region, as --baseline-from and --baseline-to name one.
  QString region;
  if (const auto marked = c.shell.MarkedStretch();
      marked && std::size_t(std::max(marked->first, marked->second)) < points.size() && marked->first >= 0 &&
      marked->second >= 0 && points[marked->first].potential != points[marked->second].potential) {
    method.baselineFrom = points[marked->first].potential;
    method.baselineTo = points[marked->second].potential;
    region = QStringLiteral("Baseline region from the cursor and the marker: %1 to %2")
                 .arg(Millivolts(std::min(*method.baselineFrom, *method.baselineTo)),
                      Millivolts(std::max(*method.baselineFrom, *method.baselineTo)));
  }
  const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(points, method));
  QDialog dialog(c.shell.Window());
  dialog.setObjectName(QStringLiteral("PEAKS"));
  dialog.setWindowTitle(QStringLiteral("Peaks"));
  auto* table = new QTableWidget(&dialog);
  table->setObjectName(ControlName(PeaksControl::Table));
  constexpr int kColumns = 10;
  table->setColumnCount(kColumns);
  table->setHorizontalHeaderLabels({QStringLiteral("Cycle"), QStringLiteral("Peak"),
                                    QStringLiteral("Point"), QStringLiteral("Potential"),
                                    QStringLiteral("Current"), QStringLiteral("Baseline"),
                                    QStringLiteral("Net"), QStringLiteral("E1/2"),
                                    QStringLiteral("Separation"), QStringLiteral("Flags")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  std::vector<int> marked;
  for (const CvPeak& peak : peaks) {
    marked.push_back(peak.index);
    const int row = table->rowCount();
    table->insertRow(row);
    QStringList flags;
    for (const std::string& f : peak.flags) flags << QString::fromStdString(f);
    const QString cells[kColumns] = {
        QString::number(peak.cycle), QString::fromLatin1(DirectionName(peak.branch)),
        QString::number(peak.index + 1), Millivolts(peak.potential), Microamperes(peak.current),
        Microamperes(peak.baselineCurrent) + QStringLiteral(" (") +
            QString::fromLatin1(BaselineName(peak.baseline)) + QStringLiteral(")"),
        Microamperes(peak.netCurrent),
        peak.halfWavePotential ? Millivolts(*peak.halfWavePotential) : QString(),
        peak.separation ? Millivolts(*peak.separation) : QString(), flags.join(QStringLiteral("; "))};
    for (int col = 0; col < kColumns; ++col) table->setItem(row, col, new QTableWidgetItem(cells[col]));
  }
  if (marked.empty()) {
    c.desk.Message(c.shell.Window(), QStringLiteral("No peaks: no branch of the measurement has a current that rises to a peak and falls after it."),
                   QStringLiteral("Kavro"), Icon::Information, Buttons::Ok);
    return;
  }
  table->resizeColumnsToContents();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  if (!region.isEmpty()) {
    auto* label = new QLabel(region, &dialog);
    label->setObjectName(QStringLiteral("region"));
    layout->addWidget(label);
  }
  layout->addWidget(table);
  layout->addWidget(buttons);
  dialog.resize(table->horizontalHeader()->length() + 40, 120 + 30 * table->rowCount());
  // The crosses show while the table is open.
  c.shell.TogglePointCrosses(marked);
  c.desk.Exec(dialog);
  c.shell.TogglePointCrosses(marked);
}

}  // namespace kavro
