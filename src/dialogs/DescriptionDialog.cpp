#include "dialogs/DescriptionDialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ControlIds.h"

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

DescriptionDialog::DescriptionDialog(FixedText<1001>& description, QWidget* parent)
    : QDialog(parent), description_(description), buffer_(description) {
  setObjectName(QStringLiteral("DESCRIPTION"));
  setWindowTitle(QStringLiteral("Description"));

  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(ControlName(101));
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit_->setTabChangesFocus(true);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(ControlName(1));
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(ControlName(2));
  // Neither is the default: Enter belongs to the edit.
  for (QPushButton* b : {ok, cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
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

void DescriptionDialog::accept() {
  buffer_.set(DescriptionFromEdit(edit_->toPlainText()));
  description_ = buffer_;
  QDialog::accept();
}

}  // namespace kavro
