// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dialog that checks its texts in its own OK handler: a refusal shows its
// message in a box owned by the dialog, and the dialog stays open with the
// texts as typed and the refused field focused, its text selected for the
// correction; an accepted check closes it with OK. The check is given the
// first 20 characters of every edit and keeps its own copy of the values it
// produces (the caller takes them only after an accepted OK).

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

#include "dialogs/TransferDialog.h"

namespace kavro {

class Desk;

// What a check refuses: the field (an index into the dialog's ids), the
// message, and its box's title (empty: the dialog's caption).
struct Refusal {
  std::size_t field = 0;
  QString text;
  QString title;
};

class CheckedDialog : public TransferDialog {
 public:
  using Check = std::function<std::optional<Refusal>(const std::vector<std::string>& texts)>;

  CheckedDialog(Desk& desk, DialogResource resource, std::vector<ControlId> ids,
                const std::vector<std::string>& texts, Check check, QWidget* parent = nullptr);

  // A check of the whole dialog with one message, its first field focused.
  static Check Whole(std::function<bool(const std::vector<std::string>&)> check, QString refusal);

  void accept() override;

 private:
  Desk& desk_;
  Check check_;
};

}  // namespace kavro
