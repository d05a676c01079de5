// SPDX-License-Identifier: GPL-3.0-or-later
// Commands 205 (Peaks...) and 607 (Crystal...), and the comma-separated
// export: what the microbalance adds to a voltammogram.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Commands.h"
#include "app/Messages.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"
#include "dialogs/CrystalDialog.h"
#include "graph/Analysis.h"
#include "graph/EqcmAnalysis.h"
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
  return CrystalSettingsPath(wb.startDirectory, wb.crystalSettingsFile);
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
  const std::vector<CyclePeaks> peaks = FindPeaks(points);
  QDialog dialog(c.shell.Window());
  dialog.setObjectName(QStringLiteral("PEAKS"));
  dialog.setWindowTitle(QStringLiteral("Peaks"));
  auto* table = new QTableWidget(&dialog);
  table->setObjectName(ControlName(PeaksControl::Table));
  table->setColumnCount(7);
  table->setHorizontalHeaderLabels({QStringLiteral("Cycle"), QStringLiteral("Peak"),
                                    QStringLiteral("Potential"), QStringLiteral("Current"),
                                    QStringLiteral("Above baseline"), QStringLiteral("E1/2"),
                                    QStringLiteral("Separation")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  std::vector<int> marked;
  for (const CyclePeaks& cycle : peaks) {
    for (const std::optional<Peak>& peak : {cycle.anodic, cycle.cathodic}) {
      if (!peak) continue;
      marked.push_back(peak->index);
      const int row = table->rowCount();
      table->insertRow(row);
      const QString cells[7] = {
          QString::number(cycle.cycle),
          peak->branch == Branch::Forward ? QStringLiteral("anodic") : QStringLiteral("cathodic"),
          Millivolts(peak->potential), Microamperes(peak->current),
          Microamperes(peak->aboveBaseline),
          cycle.halfWavePotential ? Millivolts(*cycle.halfWavePotential) : QString(),
          cycle.separation ? Millivolts(*cycle.separation) : QString()};
      for (int col = 0; col < 7; ++col) table->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
  }
  if (marked.empty()) {
    c.desk.Message(c.shell.Window(), QStringLiteral("No peaks: the measurement has no branch of three points or more."),
                   QStringLiteral("Kavro"), Icon::Information, Buttons::Ok);
    return;
  }
  table->resizeColumnsToContents();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(table);
  layout->addWidget(buttons);
  dialog.resize(table->horizontalHeader()->length() + 40, 120 + 30 * table->rowCount());
  // The crosses show while the table is open.
  c.shell.TogglePointCrosses(marked);
  c.desk.Exec(dialog);
  c.shell.TogglePointCrosses(marked);
}

}  // namespace kavro
