// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CheckedDialog.h"

#include <QLineEdit>

#include "method/ParameterRules.h"
#include "ui/Desk.h"

namespace kavro {

CheckedDialog::CheckedDialog(Desk& desk, DialogResource resource, std::vector<ControlId> ids,
                             const std::vector<std::string>& texts, Check check, QWidget* parent)
    : TransferDialog(resource, std::move(ids), texts, parent), desk_(desk), check_(std::move(check)) {}

CheckedDialog::Check CheckedDialog::Whole(std::function<bool(const std::vector<std::string>&)> check,
                                          QString refusal) {
  return [check = std::move(check), refusal = std::move(refusal)](const std::vector<std::string>& texts)
             -> std::optional<Refusal> {
    if (check(texts)) return std::nullopt;
    return Refusal{0, refusal, {}};
  };
}

void CheckedDialog::accept() {
  std::vector<std::string> cut = texts();
  for (std::string& text : cut) text = std::string(FirstCharacters(text));
  const std::optional<Refusal> refused = check_(cut);
  if (!refused) {
    TransferDialog::accept();
    return;
  }
  desk_.Message(this, refused->text, refused->title.isEmpty() ? windowTitle() : refused->title,
                Icon::Exclamation, Buttons::Ok);
  if (QLineEdit* edit = Edit(refused->field)) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  }
}

}  // namespace kavro
