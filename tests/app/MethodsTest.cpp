// SPDX-License-Identifier: GPL-3.0-or-later
// Insert method (501), Delete method (502), method selection (510..519) and
// the electrode commands against the methods table and the Methods menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include "app/Commands.h"
#include "app/MainWindow.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro::test {
namespace {

class Methods : public ::testing::Test {
 protected:
  Methods() { bench.desk.ClearRecord(); }

  void Insert(const QString& name) {
    bench.desk.ScriptDialog({SetText(MethodInsertControl::Name, name), Click(DialogButton::Ok)});
    bench.Dispatch(Command::InsertMethod);
  }
  // Deletes the method of menu number `number`, confirmed.
  void Delete(const QString& number) {
    bench.desk.ScriptDialog({SetText(MethodDeleteControl::Number, number), Click(DialogButton::Ok)});
    bench.desk.Answer(Answer::Yes);
    bench.Dispatch(Command::DeleteMethod);
  }
  // The method items from the top, each "label" with "*" when checked.
  QStringList Menu() {
    QStringList out;
    QAction* any = bench.window().menuAction(MethodItem(0));
    auto* menu = any ? qobject_cast<QMenu*>(any->parent()) : nullptr;
    if (!menu) return out;
    for (QAction* a : menu->actions())
      for (int slot = 0; slot <= 9; ++slot)
        if (bench.window().menuAction(MethodItem(slot)) == a)
          out << a->text() + (a->isChecked() ? "*" : "");
    return out;
  }
  SettingsRecord& table() { return bench.wb().table; }

  TestBench bench;
};

TEST_F(Methods, InsertAndDeleteSequences) {
  struct Step { char op; const char* text; QStringList menu; int current; };
  const Step steps[] = {
      {'i', "A", {"&0 - Standard", "&1 - A*"}, 0},
      {'d', "0", {"&0 - A*"}, 0},
      {'i', "B", {"&0 - A", "&1 - B*"}, 0},
      {'i', "", {"&0 - A", "&1 - B", "&2 - *"}, 0},
      {'d', "2", {"&0 - A", "&1 - B*"}, 0},   // the current one goes: slot 0 stays current
      {'i', "C", {"&0 - A", "&1 - B", "&2 - C*"}, 0},
  };
  for (const Step& s : steps) {
    if (s.op == 'i') Insert(s.text); else Delete(s.text);
    EXPECT_EQ(Menu(), s.menu) << s.op << " " << s.text;
    EXPECT_EQ(table().currentMethod, s.current) << s.op << " " << s.text;
    EXPECT_EQ(table().lastMethodIndex, s.menu.size() - 1);
  }
  EXPECT_TRUE(bench.desk.ScriptUsedUp());
}

TEST_F(Methods, InsertedMethodHoldsTheCurrentParameters) {
  bench.wb().parameters.cycles = 7;  // not yet in the table
  Insert("Fast");
  EXPECT_EQ(table().methods[0].cycles, 7);
  EXPECT_EQ(table().methodNames[0].str(), "Fast");
  EXPECT_EQ(table().methods[1].cycles, 1);
  EXPECT_EQ(table().methodNames[1].str(), "Standard");
  EXPECT_EQ(bench.wb().parameters.cycles, 7);
}

TEST_F(Methods, DeletingBelowTheCurrentOneMakesTheNextOneCurrent) {
  Insert("M1");
  Insert("M0");  // slots: 0 M0, 1 M1, 2 Standard
  bench.Dispatch(MethodItem(1));  // slot 1, M1, current
  table().methods[2].cycles = 22;
  ASSERT_EQ(Menu(), (QStringList{"&0 - Standard", "&1 - M1*", "&2 - M0"}));
  Delete("2");  // the number of slot 0
  EXPECT_EQ(Menu(), (QStringList{"&0 - Standard*", "&1 - M1"}));
  EXPECT_EQ(table().currentMethod, 1);
  EXPECT_EQ(bench.wb().parameters.cycles, 22);
}

// A number that names no method is said, and the dialog stays open for
// another; nothing is deleted.
TEST_F(Methods, DeleteWithATextThatNamesNoItemSaysSoAndDeletesNothing) {
  Insert("A");
  Insert("B");
  const SettingsRecord before = table();
  const QStringList menu = Menu();
  for (const char* text : {"x", "-1", "3", "", "1x", "99999999999999999999"}) {
    bench.desk.ClearRecord();
    bool open = false;
    bench.desk.ScriptDialog({SetText(MethodDeleteControl::Number, text), Click(DialogButton::Ok),
                             Inspect([&](QDialog& d) { open = d.isVisible(); }), Click(DialogButton::Cancel)});
    bench.Dispatch(Command::DeleteMethod);
    EXPECT_TRUE(open) << text;
    EXPECT_EQ(bench.desk.messageTexts(),
              QStringList{QStringLiteral("There is no method number %1: the Methods menu numbers them 0 to 2.")
                              .arg(QString::fromLatin1(text))})
        << text;
    EXPECT_EQ(table(), before) << text;
    EXPECT_EQ(Menu(), menu) << text;
  }
}

// The dialog lists the methods as the menu numbers them; a row chosen is
// the number, and the deletion is confirmed first: No deletes nothing.
TEST_F(Methods, DeleteChoosesFromTheListAndAsksFirst) {
  Insert("Cu deposition");
  Insert("B");
  QStringList rows;
  QString filled;
  auto choose = [&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>("methods");
    ASSERT_NE(list, nullptr);
    rows.clear();
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    list->setCurrentRow(1);
    filled = Control<QLineEdit>(d, MethodDeleteControl::Number)->text();
  };
  bench.desk.ScriptDialog({Inspect(choose), Click(DialogButton::Ok), Click(DialogButton::Cancel)});
  bench.desk.Answer(Answer::No);
  bench.Dispatch(Command::DeleteMethod);
  EXPECT_EQ(rows, (QStringList{"0 - Standard", "1 - Cu deposition", "2 - B"}));
  EXPECT_EQ(filled, "1");
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_EQ(bench.desk.messages()[0].text, "Delete the method 1 - Cu deposition?");
  EXPECT_EQ(bench.desk.messages()[0].title, "Delete method");
  EXPECT_EQ(table().lastMethodIndex, 2);

  bench.desk.ScriptDialog({Inspect(choose), Click(DialogButton::Ok)});
  bench.desk.Answer(Answer::Yes);
  bench.Dispatch(Command::DeleteMethod);
  EXPECT_EQ(Menu(), (QStringList{"&0 - Standard", "&1 - B*"}));
}

TEST_F(Methods, CancelledDialogsChangeNothing) {
  Insert("A");
  const SettingsRecord before = table();
  for (auto [command, field] :
       {std::pair<Command, ControlId>{Command::InsertMethod, MethodInsertControl::Name},
        std::pair<Command, ControlId>{Command::DeleteMethod, MethodDeleteControl::Number}}) {
    bench.desk.ScriptDialog({SetText(field, "0"), Click(DialogButton::Cancel)});
    bench.Dispatch(command);
    EXPECT_EQ(table(), before) << command;
  }
  EXPECT_EQ(Menu(), (QStringList{"&0 - Standard", "&1 - A*"}));
}

// No dialog is scripted: a dialog shown would fail the test.
TEST_F(Methods, NoDialogWithOneMethodToDeleteOrTenToInsert) {
  bench.Dispatch(Command::DeleteMethod);
  EXPECT_EQ(table().lastMethodIndex, 0);
  for (int i = 1; i <= 9; ++i) Insert(QString::number(i));
  ASSERT_EQ(Menu().size(), 10);
  bench.desk.ClearRecord();
  bench.Dispatch(Command::InsertMethod);
  EXPECT_TRUE(bench.desk.shown().empty());
  EXPECT_EQ(table().lastMethodIndex, 9);
  EXPECT_EQ(Menu().first(), "&0 - Standard");
  EXPECT_EQ(Menu().last(), "&9 - 9*");
}

TEST_F(Methods, SelectingAMethodDropsAnElectrodeChange) {
  Insert("A");
  bench.Dispatch(Command::ThreeElectrodes);
  EXPECT_EQ(bench.wb().parameters.electrodes, 3);
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::ThreeElectrodes));
  bench.Dispatch(MethodItem(1));  // Standard
  EXPECT_EQ(bench.wb().parameters.electrodes, 2);
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::TwoElectrodes));
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::ThreeElectrodes));
  EXPECT_EQ(Menu(), (QStringList{"&0 - Standard*", "&1 - A"}));
}

TEST_F(Methods, MethodDialogsHaveTheirCaptionsAndAnEmptyEdit) {
  Insert("A");
  QString insertText = "?", deleteText = "?";
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             insertText = Control<QLineEdit>(d, MethodInsertControl::Name)->text();
                           }),
                           Click(DialogButton::Cancel)});
  bench.Dispatch(Command::InsertMethod);
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             deleteText = Control<QLineEdit>(d, MethodDeleteControl::Number)->text();
                           }),
                           Click(DialogButton::Cancel)});
  bench.Dispatch(Command::DeleteMethod);
  std::vector<QString> titles;
  for (const Shown& s : bench.desk.shown())
    if (s.kind == Shown::Kind::Dialog) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<QString>{"Insert method", "Insert method", "Delete method"}));
  EXPECT_EQ(insertText, "");
  EXPECT_EQ(deleteText, "");
}

}  // namespace
}  // namespace kavro::test
