// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the dialogs' text fields share: the field a dialog opens on, and the
// characters a stored text can hold.
//
// Stored texts (parameter texts, method names, the description) are 8-bit
// texts read and written as Latin-1 and ended by a zero byte: they hold the
// characters U+0001 to U+00FF and nothing else. A field refuses any other
// character where it is typed or pasted, so no text is ever stored changed
// ("100 Ω" would come back as "100 ?").

#include <QString>
#include <QValidator>

class QDialog;

namespace kavro {

// Gives the keyboard to the first line edit of the dialog's tab order with
// its whole text selected, as desktop dialogs open: typing replaces the
// value shown. Call when the texts are in place, before the dialog shows.
void SelectFirstField(QDialog& dialog);

// True for a character a stored text holds.
bool IsStorableCharacter(QChar c);
// The characters of `text` a stored text cannot hold, each once, in the
// order they first occur (empty when all are storable).
QString UnstorableCharacters(const QString& text);

// Refuses a text with a character a stored text cannot hold, so the field
// does not take it.
class StorableTextValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

}  // namespace kavro
