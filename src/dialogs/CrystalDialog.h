// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CRYSTAL, caption "Crystal": the quartz crystal's fundamental frequency,
// the electrode's active area, an optional calibrated Sauerbrey
// sensitivity (empty: computed from the frequency, shown as a hint) and
// the choice of mass instead of frequency change on the graph's right-hand
// axis and in the read-out, whether that axis draws a mass gain upward,
// and the cell's reference electrode (named in the potential axis's
// title). Numbers in SI units, as the settings file holds them.
//
// OK collects the edits and hands them to `apply`, which writes and uses
// them; a refusal (a field without a number, a value out of range, a failed
// write) is shown and the dialog stays open with the texts as typed.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "data/CrystalSettings.h"

class QCheckBox;
class QLineEdit;

namespace kavro {

class Desk;

class CrystalDialog : public QDialog {
 public:
  // The empty text when the settings were taken, else the message to show.
  using Apply = std::function<std::string(const CrystalSettings& settings)>;

  CrystalDialog(Desk& desk, const CrystalSettings& settings, Apply apply,
                QWidget* parent = nullptr);

  // The settings the edits give; false, with `refusal` naming the field,
  // when an edit holds no number in its range.
  bool Collect(CrystalSettings& out, QString& refusal) const;

  void accept() override;

 private:
  Desk& desk_;
  Apply apply_;
  QLineEdit* f0_;
  QLineEdit* area_;
  QLineEdit* sensitivity_;
  QLineEdit* reference_;
  QCheckBox* showMass_;
  QCheckBox* massUpward_;
};

}  // namespace kavro
