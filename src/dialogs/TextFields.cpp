// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TextFields.h"

#include <QDialog>
#include <QLineEdit>

namespace kavro {

void SelectFirstField(QDialog& dialog) {
  // The tab order is the focus chain from the dialog on.
  for (QWidget* w = dialog.nextInFocusChain(); w && w != &dialog; w = w->nextInFocusChain()) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (!edit || edit->window() != &dialog || !edit->isEnabledTo(&dialog) || edit->isReadOnly() ||
        !(edit->focusPolicy() & Qt::TabFocus))
      continue;
    // Before the dialog shows this only names the widget that takes the
    // keyboard when the dialog becomes active; that activation keeps the
    // selection.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    return;
  }
}

bool IsStorableCharacter(QChar c) { return c.unicode() != 0 && c.unicode() <= 0xFF; }

QString UnstorableCharacters(const QString& text) {
  QString found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsStorableCharacter(text[i])) continue;
    // A character beyond U+FFFF is a pair of surrogates: keep it whole.
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString character = text.mid(i, n);
    if (!found.contains(character)) found += character;
    i += n - 1;
  }
  return found;
}

QValidator::State StorableTextValidator::validate(QString& input, int&) const {
  for (QChar c : input)
    if (!IsStorableCharacter(c)) return Invalid;
  return Acceptable;
}

}  // namespace kavro
