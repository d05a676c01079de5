// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SCAN_RATE_RESULTS, caption "Scan-rate series": the table of the series'
// peaks, its three plots and the results in words, with the table's CSV,
// the plots as PNG or SVG and the report page on the printer. Every file
// and the print dialog are asked through the desk; a failed write is said
// in a message owned by the dialog.

#include <QDialog>

#include "analysis/ScanRateSeries.h"

namespace kavro {

class Desk;

class ScanRateResultsDialog : public QDialog {
 public:
  // `folder`: where the file dialogs open.
  ScanRateResultsDialog(Desk& desk, const SeriesAnalysis& analysis, const QString& folder, QWidget* parent = nullptr);

  void ExportTable();
  void ExportPlots();
  void PrintReport();

 private:
  void Refused(const std::string& path, const std::string& reason);

  Desk& desk_;
  SeriesAnalysis analysis_;
  QString folder_;
};

}  // namespace kavro
