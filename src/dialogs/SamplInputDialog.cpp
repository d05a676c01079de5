// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SamplInputDialog.h"

#include <QComboBox>

#include "acquisition/Station.h"
#include "dialogs/DialogResources.h"
#include "ui/ControlIds.h"

namespace kavro {

// Maps the module's input numbers to list rows and back. Rows count from the first input: if that
// is 1, input 3 opens on row 2, and accept() adds the 1 again.
SamplInputDialog::SamplInputDialog(Sampl& sampl, uint8_t currentInput, QWidget* parent)
    : QDialog(parent), input_(currentInput) {
  BuildDialog(*this, DialogResource::SamplInput);
  setWindowTitle(QString::fromLatin1(sampl.Identify()));
  firstInput_ = sampl.FirstInput();
  const int last = sampl.LastInput();
  auto* list = Control<QComboBox>(*this, SamplInputControl::Input);
  // Counting in int lets the loop end when the last input is 255, where a uint8_t counter would
  // wrap to 0.
  for (int n = firstInput_; n <= last; ++n)
    list->addItem(QString::fromLatin1(sampl.InputName(static_cast<uint8_t>(n))));
  const int position = static_cast<int>(currentInput) - firstInput_;
  list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

void SamplInputDialog::accept() {
  const int position = Control<QComboBox>(*this, SamplInputControl::Input)->currentIndex();
  if (position >= 0) input_ = static_cast<uint8_t>(firstInput_ + position);
  QDialog::accept();
}

}  // namespace kavro
