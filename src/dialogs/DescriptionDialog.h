// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DESCRIPTION: the free text of the method, several lines, edited in a
// multi-line edit without word wrap; Enter breaks the line, neither button
// is the default, and Enter on a button that has the keyboard presses it.
// OK takes at most 1000 characters (lines separated by CR LF, as stored)
// into the description the dialog was made on; a text with characters the
// stored description cannot hold is refused with a message naming them
// and the dialog stays open. Cancel, Escape or closing the box leave the
// description as it was.

#include <QDialog>

#include "data/FixedText.h"

class QPlainTextEdit;

namespace kavro {

class Desk;

// Stored text (CR LF, 8-bit) to the edit's text (LF) and back; the stored
// form keeps at most 1000 characters, counted with the CR LF pairs.
QString DescriptionToEdit(const FixedText<1001>& description);
std::string DescriptionFromEdit(const QString& text);

class DescriptionDialog : public QDialog {
 public:
  DescriptionDialog(Desk& desk, FixedText<1001>& description, QWidget* parent = nullptr);

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Desk& desk_;
  FixedText<1001>& description_;
  FixedText<1001> buffer_;  // the dialog's own copy
  QPlainTextEdit* edit_;
};

}  // namespace kavro
