// SPDX-License-Identifier: GPL-3.0-or-later
// Insert method and Delete method: the methods table, slot 0 at the bottom
// of the Methods menu, item 519 - slot.

#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>

#include "app/Commands.h"
#include "data/QuantityParser.h"
#include "dialogs/TransferDialog.h"
#include "ui/Desk.h"

namespace kavro {

namespace {

// The single edit `field` of the method dialogs, empty when it opens;
// false when the user did not press OK.
bool AskText(Context& c, DialogResource resource, ControlId field, std::string& text) {
  TransferDialog dialog(resource, {field}, {std::string()}, c.shell.Window());
  if (c.desk.Exec(dialog) != QDialog::Accepted) return false;
  text = dialog.texts()[0];
  return true;
}

// METHOD_DELETE with the list of the methods, numbered from the top as the
// Methods menu shows them: a row chosen fills in its number, a double click
// chooses and confirms it. OK on a number that names no method says so, and
// a number that does asks before the method goes; either way the dialog
// stays open until a method is confirmed or the user cancels.
class MethodDeleteDialog : public TransferDialog {
 public:
  MethodDeleteDialog(Desk& desk, const SettingsRecord& table, QWidget* parent)
      : TransferDialog(DialogResource::MethodDelete, {MethodDeleteControl::Number}, {std::string()}, parent),
        desk_(desk),
        table_(table) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("methods"));
    for (int n = 0; n <= table.lastMethodIndex; ++n) list_->addItem(Label(n));
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(1, list_);
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { Edit(0)->setText(QString::number(row)); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  }

  // The menu number of the method chosen; valid after OK.
  int number() const { return number_; }

  void accept() override {
    long n = 0;
    const std::string text = texts()[0];
    const QString title = windowTitle();
    if (!ConvertInteger(text, n) || n < 0 || n > table_.lastMethodIndex) {
      desk_.Message(this,
                    QStringLiteral("There is no method number %1: the Methods menu numbers them 0 to %2.")
                        .arg(QString::fromLatin1(text))
                        .arg(table_.lastMethodIndex),
                    title, Icon::Exclamation, Buttons::Ok);
      Edit(0)->setFocus();
      Edit(0)->selectAll();
      return;
    }
    if (desk_.Message(this, QStringLiteral("Delete the method %1?").arg(Label(int(n))), title, Icon::Question,
                      Buttons::YesNo) != Answer::Yes)
      return;
    number_ = int(n);
    TransferDialog::accept();
  }

 private:
  // "1 - Cu deposition": the menu's label without its mnemonic.
  QString Label(int n) const {
    return QStringLiteral("%1 - %2").arg(n).arg(
        QString::fromLatin1(table_.methodNames[table_.lastMethodIndex - n].str()));
  }

  Desk& desk_;
  const SettingsRecord& table_;
  QListWidget* list_ = nullptr;
  int number_ = -1;
};

}  // namespace

void InsertMethod(Context& c) {
  SettingsRecord& t = c.wb.table;
  if (t.lastMethodIndex >= SettingsRecord::kMaxMethods - 1) return;
  std::string name;
  if (!AskText(c, DialogResource::MethodInsert, MethodInsertControl::Name, name)) return;
  ++t.lastMethodIndex;
  for (int k = t.lastMethodIndex; k >= 1; --k) {
    t.methods[k] = t.methods[k - 1];
    t.methodNames[k] = t.methodNames[k - 1];
  }
  // The new method holds the current parameters and takes the bottom slot.
  t.methods[0] = c.wb.parameters;
  t.methodNames[0] = ParamText();
  t.methodNames[0].set(name);
  // SelectMethod writes the labels of every item.
  c.shell.InsertMenuItemBefore(MethodItem(t.lastMethodIndex - 1), MethodItem(t.lastMethodIndex),
                               QStringLiteral(" "));
  t.currentMethod = 0;
  SelectMethod(c);
}

void DeleteMethod(Context& c) {
  SettingsRecord& t = c.wb.table;
  if (t.lastMethodIndex == 0) return;
  MethodDeleteDialog dialog(c.desk, t, c.shell.Window());
  if (c.desk.Exec(dialog) != QDialog::Accepted) return;
  // The number shown in the menu, counted from the top item.
  const int slot = t.lastMethodIndex - dialog.number();
  // The top item goes; SelectMethod relabels the ones that stay.
  c.shell.DeleteMenuItem(MethodItem(t.lastMethodIndex));
  for (int i = slot; i < t.lastMethodIndex; ++i) {
    t.methods[i] = t.methods[i + 1];
    t.methodNames[i] = t.methodNames[i + 1];
  }
  --t.lastMethodIndex;
  if (t.lastMethodIndex < t.currentMethod) --t.currentMethod;
  SelectMethod(c);
}

}  // namespace kavro
