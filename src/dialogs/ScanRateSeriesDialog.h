// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SCAN_RATE_SERIES, caption "Scan-rate series": the method in use run at
// several sweep speeds. The speeds ("10, 20, 50, 100, 200 mV/s"), the
// cycles of each run and the one analysed (empty: the last), the rest
// between runs, the couple for the fits (n, the area in cm2 or D in cm2/s,
// the concentration in mM, the temperature in C), the folder and the name
// stem of the files.
//
// The speeds have the keyboard when the dialog opens, their text selected:
// typing replaces them, Enter runs. OK hands the request to `check`, which
// answers the empty text to accept it or the refusal to show; a refused
// dialog stays open with the texts as typed.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "analysis/ScanRateSeries.h"
#include "ui/ControlIds.h"

class QLineEdit;

namespace kavro {

class Desk;

struct SeriesRequest {
  std::vector<std::string> speedTexts;  // each with its unit, as the runs take them
  std::vector<double> speeds;           // V/s, in the order typed
  uint8_t cyclesPerSpeed = 1;
  int analysedCycle = 0;   // 0: the last
  double restSeconds = 10;
  CouplePhysics couple;
  std::string folder;      // "" the start directory
  std::string stem = "series";
  // The file of speed k: folder/stem-010mVs.kvr.
  std::string FileOf(std::size_t k) const;
};

// The dialog's texts, in the order of its fields.
struct SeriesFields {
  std::string speeds = "10, 20, 50, 100, 200 mV/s";
  std::string cycles = "1";
  std::string analysedCycle;  // empty: the last
  std::string rest = "10";
  CoupleTexts couple{"1", "0.1", "", "0.07", "25"};
  std::string folder;
  std::string stem = "series";
};

// The request the texts give; false, with `refusal` naming the field, for
// a text its rule refuses (the speeds by the sweep-speed rule, the cycles
// by the cycles rule, a rest outside 0..3600 s, the couple's numbers, an
// empty stem, a speed given twice); `field`, when given, is set to the
// field refused.
bool ReadSeriesFields(const SeriesFields& fields, SeriesRequest& out, std::string& refusal,
                      ScanRateSeriesControl* field = nullptr);

class ScanRateSeriesDialog : public QDialog {
 public:
  using Check = std::function<std::string(const SeriesRequest& request)>;

  ScanRateSeriesDialog(Desk& desk, const QString& methodName, const SeriesFields& fields, Check check,
                       QWidget* parent = nullptr);

  SeriesFields fields() const;
  // The request of the accepted OK.
  const SeriesRequest& request() const { return request_; }

  void accept() override;

 private:
  QLineEdit* Edit(ScanRateSeriesControl id) const;

  Desk& desk_;
  Check check_;
  SeriesRequest request_;
  QLineEdit *speeds_, *cycles_, *analysedCycle_, *rest_, *electrons_, *area_, *diffusion_, *concentration_,
      *temperature_, *folder_, *stem_;
};

}  // namespace kavro
