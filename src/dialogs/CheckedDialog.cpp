// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CheckedDialog.h"

#include "dialogs/ParameterRules.h"
#include "ui/Desk.h"

namespace kavro {

CheckedDialog::CheckedDialog(Desk& desk, DialogResource resource, std::vector<ControlId> ids,
                             const std::vector<std::string>& texts, Check check, QString refusal,
                             QWidget* parent)
    : TransferDialog(resource, std::move(ids), texts, parent),
      desk_(desk),
      check_(std::move(check)),
      refusal_(std::move(refusal)) {}

void CheckedDialog::accept() {
  std::vector<std::string> cut = texts();
  for (std::string& text : cut) text = std::string(FirstCharacters(text));
  if (!check_(cut)) {
    desk_.Message(this, refusal_, windowTitle(), Icon::Exclamation, Buttons::Ok);
    return;
  }
  TransferDialog::accept();
}

}  // namespace kavro
