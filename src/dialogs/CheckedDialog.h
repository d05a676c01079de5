// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dialog that checks its texts in its own OK handler: a refusal shows
// `refusal` in a message box owned by the dialog and titled with the
// dialog's caption, and the dialog stays open with the texts as typed; an
// accepted check closes it with OK. The check is given the first 20
// characters of every edit and keeps its own copy of the value it produces
// (the caller takes that copy only after an accepted OK).

#include <QString>
#include <functional>

#include "dialogs/TransferDialog.h"

namespace kavro {

class Desk;

class CheckedDialog : public TransferDialog {
 public:
  using Check = std::function<bool(const std::vector<std::string>& texts)>;

  CheckedDialog(Desk& desk, DialogResource resource, std::vector<ControlId> ids,
                const std::vector<std::string>& texts, Check check, QString refusal,
                QWidget* parent = nullptr);

  void accept() override;

 private:
  Desk& desk_;
  Check check_;
  QString refusal_;
};

}  // namespace kavro
