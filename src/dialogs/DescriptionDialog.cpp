// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DescriptionDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/TextFields.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

QString DescriptionToEdit(const FixedText<1001>& description) {
  QString text = QString::fromLatin1(description.str());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string DescriptionFromEdit(const QString& text) {
  QString stored = text;
  stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return stored.left(int(FixedText<1001>::kMaxLength)).toLatin1().toStdString();
}

DescriptionDialog::DescriptionDialog(Desk& desk, FixedText<1001>& description, QWidget* parent)
    : QDialog(parent), desk_(desk), description_(description), buffer_(description) {
  setObjectName(QStringLiteral("DESCRIPTION"));
  setWindowTitle(QStringLiteral("Description"));

  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(ControlName(DescriptionControl::Description));
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit_->setTabChangesFocus(true);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(ControlName(DialogButton::Ok));
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(ControlName(DialogButton::Cancel));
  // Neither is the default: Enter belongs to the edit.
  for (QPushButton* b : {ok, cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    b->installEventFilter(this);
  }
  connect(ok, &QPushButton::clicked, this, &DescriptionDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &DescriptionDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  resize(420, 260);

  edit_->setPlainText(DescriptionToEdit(buffer_));
  edit_->setFocus();
}

// A button that is not a default one ignores Enter; here Enter presses the
// button that has the keyboard, as Space does.
bool DescriptionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void DescriptionDialog::accept() {
  const QString text = edit_->toPlainText();
  const QString refused = UnstorableCharacters(text);
  if (!refused.isEmpty()) {
    desk_.Message(this,
                  QStringLiteral("The description cannot hold these characters: %1\n"
                                 "Replace or remove them.")
                      .arg(refused),
                  windowTitle(), Icon::Exclamation, Buttons::Ok);
    return;
  }
  buffer_.set(DescriptionFromEdit(text));
  description_ = buffer_;
  QDialog::accept();
}

}  // namespace kavro
