// SPDX-License-Identifier: GPL-3.0-or-later
// Insert method and Delete method: the methods table, slot 0 at the bottom
// of the Methods menu, item 519 - slot.

#include <QDialog>

#include "app/Commands.h"
#include "data/QuantityParser.h"
#include "dialogs/TransferDialog.h"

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
  std::string text;
  if (!AskText(c, DialogResource::MethodDelete, MethodDeleteControl::Number, text)) return;
  // The number shown in the menu, counted from the top item.
  long n = 0;
  if (!ConvertInteger(text, n) || n < 0 || n > t.lastMethodIndex) return;
  const int slot = t.lastMethodIndex - static_cast<int>(n);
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
