// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GRAPH_SETUP: grid style ("Mark type"), partition count ("Axis
// partition") and the trace, mark and background colours, with a preview
// drawn half a second after the dialog opens and again after every change.
// Works on its own copy of the graph settings; the caller takes settings()
// after OK (RunGraphSetup does both).

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <string_view>

#include "data/DisplaySettings.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace kavro {

class Desk;

// The partition count as typed: blanks at the start skipped, the rest an
// optionally signed whole number, otherwise 0 (a number too large for 16
// bits also reads as 0). False when the value is not within 2..255.
bool ParsePartitionCount(std::string_view text, int16_t& count);

class GraphSetupDialog : public QDialog {
 public:
  static constexpr int kPreviewDelayMs = 500;

  // `numbersAtGridLines`: the state of its check box "Numbers at grid
  // lines" (a view setting, kept beside the graph settings).
  GraphSetupDialog(Desk& desk, const GraphSettings& settings, QWidget* parent = nullptr,
                   bool numbersAtGridLines = true);

  const GraphSettings& settings() const { return copy_; }
  bool numbersAtGridLines() const;
  // The preview as last drawn (null before the first drawing).
  const QImage& preview() const { return preview_; }

  void accept() override;

 private:
  void ChooseMarkStyle(int16_t style);
  void ChooseColour(Rgb& colour);
  void DrawPreview();

  Desk& desk_;
  GraphSettings copy_;
  QTimer previewTimer_;
  QImage preview_;
  QWidget* previewArea_ = nullptr;
  QLineEdit* parts_ = nullptr;
  QCheckBox* numbers_ = nullptr;
};

// Runs the dialog on `settings` (and `numbersAtGridLines` when given);
// they change only when it closes with OK. Returns true for OK.
bool RunGraphSetup(Desk& desk, QWidget* owner, GraphSettings& settings,
                   bool* numbersAtGridLines = nullptr);

}  // namespace kavro
