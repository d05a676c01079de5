// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TransferDialog.h"

#include <QLabel>
#include <QLineEdit>

#include "method/ParameterRules.h"
#include "dialogs/TextFields.h"

namespace kavro {

TransferDialog::TransferDialog(DialogResource resource, std::vector<ControlId> ids,
                               const std::vector<std::string>& texts, QWidget* parent)
    : QDialog(parent), ids_(std::move(ids)) {
  BuildDialog(*this, resource);
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    const QString text =
        i < texts.size() ? QString::fromLatin1(texts[i].data(), static_cast<qsizetype>(texts[i].size()))
                         : QString();
    if (auto* edit = Control<QLineEdit>(*this, ids_[i])) {
      edit->setMaxLength(kEditLength);
      edit->setValidator(new StorableTextValidator(edit));
      edit->setText(text);
    } else if (auto* label = Control<QLabel>(*this, ids_[i])) {
      label->setText(text);
    }
  }
  SelectFirstField(*this);
}

QLineEdit* TransferDialog::Edit(std::size_t index) const {
  return index < ids_.size() ? Control<QLineEdit>(*this, ids_[index]) : nullptr;
}

std::vector<std::string> TransferDialog::texts() const {
  std::vector<std::string> out;
  out.reserve(ids_.size());
  for (ControlId id : ids_) {
    QString text;
    if (auto* edit = Control<QLineEdit>(*this, id)) text = edit->text();
    else if (auto* label = Control<QLabel>(*this, id)) text = label->text();
    out.push_back(text.toLatin1().toStdString());
  }
  return out;
}

}  // namespace kavro
