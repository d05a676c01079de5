// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dialog that only exchanges texts with its numbered controls (edits and
// static texts), like a transfer record: the texts fill the controls when
// the dialog is made, and texts() reads what they hold, i.e. after OK what
// the user typed. Edits are limited to 20 characters and take only the
// characters a stored text holds (TextFields.h); the dialog opens on its
// first edit with the text selected. Texts are 8-bit.

#include <QDialog>
#include <cstddef>
#include <string>
#include <vector>

#include "dialogs/DialogResources.h"
#include "ui/ControlIds.h"

class QLineEdit;

namespace kavro {

class TransferDialog : public QDialog {
 public:
  // `ids` and `texts` pair up in order.
  TransferDialog(DialogResource resource, std::vector<ControlId> ids,
                 const std::vector<std::string>& texts, QWidget* parent = nullptr);

  // The controls' texts in the order of `ids`.
  std::vector<std::string> texts() const;

 protected:
  // The edit of ids[index]; nullptr for a static text or past the end.
  QLineEdit* Edit(std::size_t index) const;

 private:
  std::vector<ControlId> ids_;
};

}  // namespace kavro
