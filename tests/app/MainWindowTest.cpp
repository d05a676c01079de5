// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a user meets it: menu tree, accelerators, toolbar and
// status strip, the electrode items a potentiostat does not support.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/MainWindow.h"
#include "views/GraphView.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// "text|command" per item, "-" per separator, one list per popup.
QStringList MenuTree(QMainWindow& w) {
  // Each title in the bar must carry a popup, since popup->menu() is used without a test. The
  // command number travels in the action's data, so New comes out as "&New|101"; an item without a
  // number would read 0.
  QStringList out;
  for (QAction* popup : w.menuBar()->actions()) {
    out << "[" + popup->text() + "]";
    for (QAction* a : popup->menu()->actions())
      out << (a->isSeparator() ? QStringLiteral("-")
                               : QStringLiteral("%1|%2").arg(a->text()).arg(a->data().toInt()));
  }
  return out;
}

TEST(MainWindow, MenuTreeHasEveryTextNumberAndSeparator) {
  TestBench bench;
  const QStringList expected = {
      // Every key of a command stands after a tab, in the menu's key column.
      "[&File]", "&New|101", "&Open\tF2, Ctrl+O|102", "&Save\tF3, Ctrl+S|103",
      "Sa&ve as...|104", "-", "Overla&y...|109", "C&lear overlays|110", "Export &image...|111", "-", "Page set&up|105", "&Print\tF5, Ctrl+P|106", "-",
      "&Config write|107", "-", "E&xit\tCtrl+Q|108",
      "[&Work]", "&Run\tR|201", "S&top\tShift+Esc, Ctrl+Break|206", "-",
      "&Measurement\tM|202", "&Description\tD|203", "-",
      "&Set base frequency\tF12|204", "P&eaks...|205", "S&can-rate series...|207",
      "[&Range]", "&Potential\tX, P|301", "&Current\tY, C|302", "&Frequency\tS|303", "-",
      "&Sweep speed\tN|304", "&Number of cycles\tT|305", "Po&tential step|306", "&Base frequency|307",
      "Frequency &damping|308", "-", "F&it to data\tF|310", "Reset &view\tHome|311",
      "F&ollow the run|312",
      "[&View]", "&Mass against charge|801", "Against &time|802", "-", "&Legend|803",
      "[&Options]", "&2 electrodes|401", "&3 electrodes|402", "&4 electrodes|403", "-",
      "&Microbalance frequency|404", "&Reference frequency|405", "&Difference frequency|406", "-",
      "&Total charge analysis|407", "&Peak charge analysis|408", "Re&sistance analysis|409",
      "M&ass per electron analysis|410",
      // One method, "Standard": the resource's "Item" relabelled by SelectMethod.
      "[&Methods]", "&Insert method|501", "&Delete method|502", "-", "&0 - Standard|519",
      "[&Setup]", "&SAMPL module|601", "&HERZA module|602", "&Graph setup|603", "-",
      "&Potential calibration|604", "&Current calibration|605", "-", "Cr&ystal...|607",
      "[&Help]", "&Help index\tF1|701", "&Module info|702", "&About...|703"};
  EXPECT_EQ(MenuTree(bench.window()), expected);
  EXPECT_EQ(bench.window().windowTitle(), "Kavro");
  EXPECT_FALSE(bench.window().windowIcon().isNull());
}

// Which commands reached the handlers, in order.
struct CommandTap {
  // The handler holds a pointer to this object, so a tap must stay where it was built, and no
  // command may arrive once it is gone. Commands are only recorded here, which lets a test send
  // Print or Open without a dialog.
  explicit CommandTap(MainWindow& w) {
    w.SetCommandHandler([this](Command c) { commands.push_back(c); });
  }
  std::vector<Command> commands;
};

TEST(MainWindow, EveryAcceleratorIsAPlainKeyThatWorksWhileTheGraphHasFocus) {
  TestBench bench;
  MainWindow& w = bench.window();
  w.activateWindow();
  w.graph()->setFocus();
  CommandTap tap(w);
  const std::vector<std::pair<Qt::Key, Command>> keys = {
      {Qt::Key_R, Command::Run},           {Qt::Key_M, Command::MeasurementParameters},
      {Qt::Key_D, Command::Description},   {Qt::Key_F12, Command::SetBaseFrequency},
      {Qt::Key_X, Command::PotentialRange}, {Qt::Key_P, Command::PotentialRange},
      {Qt::Key_Y, Command::CurrentRange},  {Qt::Key_C, Command::CurrentRange},
      {Qt::Key_S, Command::FrequencyRange}, {Qt::Key_N, Command::SweepSpeed},
      {Qt::Key_T, Command::NumberOfCycles}, {Qt::Key_F1, Command::HelpIndex},
      {Qt::Key_F2, Command::Open},         {Qt::Key_F3, Command::Save},
      {Qt::Key_F5, Command::Print},        {Qt::Key_F, Command::FitToData},
      {Qt::Key_Home, Command::ResetView}};
  for (auto [key, command] : keys) {
    tap.commands.clear();
    QTest::keyClick(w.graph(), key);
    EXPECT_EQ(tap.commands, std::vector<Command>{command}) << "key " << QKeySequence(key).toString().toStdString();
  }
  // The keys other programs use, beside the plain ones.
  const std::vector<std::pair<Qt::Key, Command>> ctrlKeys = {
      {Qt::Key_O, Command::Open}, {Qt::Key_S, Command::Save},
      {Qt::Key_P, Command::Print}, {Qt::Key_Q, Command::Exit}};
  for (auto [key, command] : ctrlKeys) {
    tap.commands.clear();
    QTest::keyClick(w.graph(), key, Qt::ControlModifier);
    EXPECT_EQ(tap.commands, std::vector<Command>{command}) << "Ctrl+" << QKeySequence(key).toString().toStdString();
  }
  // With a modifier the keys are not accelerators, and other keys do nothing.
  tap.commands.clear();
  QTest::keyClick(w.graph(), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(w.graph(), Qt::Key_R, Qt::ShiftModifier);
  QTest::keyClick(w.graph(), Qt::Key_Q);
  EXPECT_TRUE(tap.commands.empty());
}

// Alt and the underlined letter of a popup opens that popup, also where a
// toolbar caption underlines the same letter ("&Run", "&Measur").
TEST(MainWindow, AltLetterOpensEveryPopupOfTheMenuBar) {
  TestBench bench;
  MainWindow& w = bench.window();
  w.show();
  w.activateWindow();
  // Qt matches Alt letters only in the active window, so the test must not go on before the window
  // system has made it active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.graph()->setFocus();
  CommandTap tap(w);
  const std::vector<std::pair<Qt::Key, QString>> popups = {
      {Qt::Key_F, "&File"},    {Qt::Key_W, "&Work"},  {Qt::Key_R, "&Range"}, {Qt::Key_O, "&Options"},
      {Qt::Key_M, "&Methods"}, {Qt::Key_S, "&Setup"}, {Qt::Key_H, "&Help"}};
  for (const auto& [key, title] : popups) {
    // R, M and S are also plain accelerators, and R, M and D are underlined in toolbar captions.
    // Alt with the letter must reach the menu bar alone.
    QTest::keyClick(w.graph(), key, Qt::AltModifier);
    QWidget* open = QApplication::activePopupWidget();
    auto* menu = qobject_cast<QMenu*>(open);
    ASSERT_NE(menu, nullptr) << title.toStdString();
    EXPECT_EQ(menu->title(), title);
    // Closed before the next letter, so that the next activePopupWidget() cannot return this popup
    // and the key does not land in an open menu.
    menu->close();
  }
  // Checked once after all seven letters: neither an accelerator nor a toolbar button with the
  // same letter has fired on the way.
  EXPECT_TRUE(tap.commands.empty());
}

TEST(MainWindow, AcceleratorsDoNotReachTheWindowWhileADialogTakesTheTyping) {
  TestBench bench;
  MainWindow& w = bench.window();
  CommandTap tap(w);
  // The dialog is a child of the window but lives on the stack. Being declared after the bench, it
  // is destroyed first and takes itself off the window's list of children.
  QDialog dialog(&w);
  auto* edit = new QLineEdit(&dialog);
  dialog.show();
  dialog.activateWindow();
  edit->setFocus();
  // These are the ten letter accelerators of the window, so any one leaking past the line edit
  // would show up both as a missing letter and as a recorded command.
  QTest::keyClicks(edit, "RMDXPYCSNT");
  EXPECT_EQ(edit->text(), "RMDXPYCSNT");
  EXPECT_TRUE(tap.commands.empty());
}

TEST(MainWindow, ToolbarButtonsAndStatusStripStandAtTheirClientGeometry) {
  TestBench bench;
  MainWindow& w = bench.window();
  // Client coordinates start below the menu bar.
  EXPECT_EQ(w.client()->mapTo(&w, QPoint(0, 0)).y(), w.menuBar()->geometry().bottom() + 1);
  EXPECT_EQ(w.graph()->geometry(), w.client()->rect());

  struct Button { Command id; const char* caption; int x; };
  // The buttons are 81 wide but 80 apart, so neighbours share one pixel column: Run covers 0 to 80
  // and Measur starts at 80.
  const Button buttons[] = {{Command::Run, "&Run", 0},
                            {Command::MeasurementParameters, "&Measur", 80},
                            {Command::Description, "&Descr", 160},
                            {Command::Open, "Open", 240},
                            {Command::Save, "Save", 320},
                            {Command::Print, "Print", 400}};
  CommandTap tap(w);
  for (const Button& b : buttons) {
    QPushButton* p = w.toolbarButton(b.id);
    ASSERT_NE(p, nullptr) << b.id;
    EXPECT_EQ(p->parentWidget(), w.client());
    EXPECT_EQ(p->geometry(), QRect(b.x, 22, 81, 25)) << b.id;
    EXPECT_EQ(p->text(), b.caption);
    EXPECT_FALSE(p->isDefault() || p->autoDefault()) << b.id;
    tap.commands.clear();
    QTest::mouseClick(p, Qt::LeftButton);
    EXPECT_EQ(tap.commands, std::vector<Command>{b.id});
  }

  // Frames overlap by one pixel too, so two borders draw as one line: the first covers columns -1
  // to 90 and the second starts at 90. The last ends at 550 + 660 = 1210, the full start width.
  // Their bottom row, 22, is the top row of the buttons.
  const QRect frames[] = {{-1, -1, 92, 24},  {90, -1, 81, 24},  {170, -1, 81, 24},
                          {250, -1, 81, 24}, {330, -1, 121, 24}, {450, -1, 41, 24},
                          {490, -1, 61, 24}, {550, -1, 660, 24}};
  // The loop below indexes up to 7, so a wrong count has to end the test here.
  ASSERT_EQ(w.frames().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(w.frames()[i]->geometry(), frames[i]) << "frame " << i + 1;
    EXPECT_EQ(w.frames()[i]->frameShape(), QFrame::Box);
  }
  const QRect fields[] = {{10, 3, 75, 18},  {100, 3, 70, 18}, {180, 4, 70, 18},
                          {260, 4, 70, 18}, {340, 4, 105, 18}, {460, 4, 30, 18},
                          {500, 4, 40, 18}, {560, 4, 300, 18}};
  // The field numbers run without a gap from 901, so id - 901 is the index into the table: 902
  // takes the second entry, {100, 3, 70, 18}.
  for (int id = 901; id <= 908; ++id) {
    QLabel* l = w.statusField(id);
    ASSERT_NE(l, nullptr) << id;
    EXPECT_EQ(l->geometry(), fields[id - 901]) << id;
    EXPECT_EQ(l->objectName(), QStringLiteral("id%1").arg(id));
  }
  // The strip and the buttons stand over the graph.
  // Frames and fields let the mouse through to the graph (a double-click on
  // the area of field 902 is the graph's).
  EXPECT_EQ(w.client()->childAt(120, 10), w.graph());
  // Unlike the fields, the buttons do take the mouse: (20, 30) lies within Run, which covers 0 to
  // 80 across and 22 to 46 down.
  EXPECT_EQ(w.client()->childAt(20, 30), w.toolbarButton(Command::Run));
  EXPECT_EQ(w.client()->childAt(700, 300), w.graph());
  EXPECT_EQ(bench.shell().Status(902), "10 mV/s");
}

TEST(MainWindow, StartSizeFitsTheScreenLessItsFrame) {
  struct Case { QRect available; QSize size; };
  // The frame takes 4 + 4 = 8 pixels of the width and 30 + 4 = 34 of the height. A screen of 1218
  // x 754 therefore leaves exactly 1210 x 720, and one pixel less each way gives 1209 x 719.
  const QMargins frame(4, 30, 4, 4);
  // The size is capped at 1210 x 720 and never falls below 1 x 1: a 4 x 20 screen would leave -4 x
  // -14. Only the width and height of the available area count, so the origin at y = 30 changes
  // nothing.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {1210, 720}},   // a full-HD screen at 100 %
      {{0, 0, 1218, 754}, {1210, 720}},    // just room for it and its frame
      {{0, 0, 1217, 753}, {1209, 719}},
      {{0, 0, 1067, 667}, {1059, 633}},    // 1600 x 1000 at 150 %
      {{0, 30, 800, 470}, {792, 436}},     // 1600 x 1000 at 200 % under a panel
      {{0, 0, 4, 20}, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(StartSize(c.available, frame), c.size) << c.available.width();
}

// The window starts inside the screen (the test screen is 800 pixels
// square), with the labels right of the plot inside its client area.
TEST(MainWindow, StartsInsideTheAvailableScreen) {
  TestBench bench;
  MainWindow& w = bench.window();
  const QRect available = w.screen()->availableGeometry();
  EXPECT_LE(w.width(), available.width());
  EXPECT_LE(w.height(), available.height());
  // The cast is unchecked: it holds only as long as the window's graph widget really is a
  // GraphView.
  auto& view = static_cast<GraphView&>(*w.graph());
  // The plot has to leave 96 pixels free on its right and 20 below it within the client area, also
  // when the window has been made smaller to fit the screen.
  EXPECT_LE(view.graph().plotRect().right + 96, w.client()->width());
  EXPECT_LE(view.graph().plotRect().bottom + 20, w.client()->height());
}

TEST(MainWindow, ElectrodeItemsThePotentiostatRefusesAreRemoved) {
  TestBench bench(TestBench::Later);
  // Set between construction and Start(), because the items are removed while the window starts;
  // the Later bench leaves room for this.
  bench.station.electrodeCounts = {3};
  bench.Start();
  Shell& s = bench.shell();
  EXPECT_FALSE(s.HasMenuItem(Command::TwoElectrodes));
  EXPECT_TRUE(s.HasMenuItem(Command::ThreeElectrodes));
  EXPECT_FALSE(s.HasMenuItem(Command::FourElectrodes));
  // electrodes (2) names a removed item: no check mark, the value stays.
  EXPECT_FALSE(s.IsMenuItemChecked(Command::ThreeElectrodes));
  EXPECT_EQ(bench.wb().parameters.electrodes, 2);
  // The other groups keep their checks: analysis 409, source 404.
  EXPECT_TRUE(s.IsMenuItemChecked(Command::ResistanceAnalysis));
  EXPECT_TRUE(s.IsMenuItemChecked(Command::MicrobalanceFrequency));
  EXPECT_FALSE(s.IsMenuItemChecked(Command::TotalChargeAnalysis));
}

TEST(MainWindow, AllElectrodeItemsStayWhenSupportedAndTheCurrentOneIsChecked) {
  TestBench bench;
  Shell& s = bench.shell();
  for (Command c : {Command::TwoElectrodes, Command::ThreeElectrodes, Command::FourElectrodes})
    EXPECT_TRUE(s.HasMenuItem(c)) << c;
  // The check follows the electrodes parameter, which is 2 on a fresh bench, and here the item it
  // names has not been removed.
  EXPECT_TRUE(s.IsMenuItemChecked(Command::TwoElectrodes));
  EXPECT_FALSE(s.IsMenuItemChecked(Command::ThreeElectrodes));
  EXPECT_TRUE(s.IsMenuItemChecked(MethodItem(0)));
}

TEST(MainWindow, ChoosingACheckItemLeavesItsMarkToTheHandler) {
  TestBench bench;
  MainWindow& w = bench.window();
  CommandTap tap(w);
  // Qt flips a checkable action when it is triggered, so choosing the checked item again would
  // clear its mark unless the window puts it back. With the tap as handler nothing else moves the
  // marks, so they must stand as they were.
  w.menuAction(Command::TwoElectrodes)->trigger();  // checked item chosen again
  w.menuAction(Command::ThreeElectrodes)->trigger();
  EXPECT_EQ(tap.commands, (std::vector<Command>{Command::TwoElectrodes, Command::ThreeElectrodes}));
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::TwoElectrodes));
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::ThreeElectrodes));
}

// An item whose mark was removed looks as it did before it was ever checked:
// no empty check box is left beside it.
TEST(MainWindow, ItemsOnceCheckedLookAsBeforeWhenTheirMarkGoes) {
  TestBench bench;
  MainWindow& w = bench.window();
  auto* options = qobject_cast<QMenu*>(w.menuAction(Command::TotalChargeAnalysis)->parent());
  ASSERT_NE(options, nullptr);
  auto look = [&] {
    // The menu is never shown, so it has to be given its size before it is drawn. The size hint is
    // taken afresh each time, so that a column left over for check boxes would change the image.
    options->resize(options->sizeHint());
    return options->grab().toImage();
  };
  // Analysis 409 and source 404 are checked; 407, 408, 405 never were.
  ASSERT_TRUE(bench.shell().IsMenuItemChecked(Command::ResistanceAnalysis));
  const QImage before = look();
  // The order matters: each group ends on the item checked at the start (409 for the analysis, 404
  // for the source, 401 for the electrodes). The marks are then the same as before, and any
  // difference between the images comes from items that were checked in between.
  for (Command command :
       {Command::TotalChargeAnalysis, Command::PeakChargeAnalysis, Command::ResistanceAnalysis,
        Command::ReferenceFrequency, Command::DifferenceFrequency, Command::MicrobalanceFrequency,
        Command::ThreeElectrodes, Command::TwoElectrodes})
    bench.Dispatch(command);
  EXPECT_EQ(look(), before);
  for (Command command : {Command::ThreeElectrodes, Command::FourElectrodes, Command::ReferenceFrequency,
                          Command::DifferenceFrequency, Command::TotalChargeAnalysis,
                          Command::PeakChargeAnalysis}) {
    EXPECT_FALSE(bench.shell().IsMenuItemChecked(command)) << command;
    // Being unchecked is not enough: an action that stays checkable may still be drawn with an
    // empty box, so the flag itself must be gone.
    EXPECT_FALSE(w.menuAction(command)->isCheckable()) << command;
  }
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::ResistanceAnalysis));
}

TEST(MainWindow, LockedWindowRefusesCommandsClicksAndCloseButKeepsEscapeAndStop) {
  TestBench bench;
  MainWindow& w = bench.window();
  CommandTap tap(w);
  int graphClicks = 0;
  struct Counter : QObject {
    int& n;
    explicit Counter(int& c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress) ++n;
      return false;
    }
  } counter(graphClicks);
  w.graph()->installEventFilter(&counter);

  bench.shell().LockCommands(true);
  w.graph()->setFocus();
  QTest::keyClick(w.graph(), Qt::Key_R);
  QTest::mouseClick(w.toolbarButton(Command::MeasurementParameters), Qt::LeftButton);
  w.menuAction(Command::Description)->trigger();
  bench.shell().PerformCommand(Command::SweepSpeed);
  QTest::mouseClick(w.graph(), Qt::LeftButton, {}, QPoint(300, 300));
  bench.wb().measurement.dataModified = true;  // a close after the run would have to ask
  // A close asks whether to stop the run; No keeps the window and the run.
  bench.desk.Answer(Answer::No);
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(tap.commands.empty());
  EXPECT_EQ(graphClicks, 0);
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_EQ(bench.desk.messages()[0].text, "Stop the run?");
  EXPECT_EQ(bench.desk.messages()[0].buttons, Buttons::YesNo);
  // Every item and button is grey but Stop, whose button shows only now.
  for (Command command : {Command::Open, Command::Run, Command::Exit, Command::About, MethodItem(0)})
    EXPECT_FALSE(w.menuAction(command)->isEnabled()) << command;
  EXPECT_TRUE(w.menuAction(Command::Stop)->isEnabled());
  EXPECT_TRUE(w.toolbarButton(Command::Stop)->isVisible());
  EXPECT_EQ(w.toolbarButton(Command::Stop)->geometry(), QRect(480, 22, 81, 25));
  // Its keys and its button reach it; Shift+Escape is no segment's end.
  const uint64_t pressesBefore = bench.shell().EscapePresses().load();
  QTest::keyClick(w.graph(), Qt::Key_Escape, Qt::ShiftModifier);
  QTest::keyClick(w.graph(), Qt::Key_Pause, Qt::ControlModifier);
  QTest::mouseClick(w.toolbarButton(Command::Stop), Qt::LeftButton);
  EXPECT_EQ(tap.commands, std::vector<Command>(3, Command::Stop));
  EXPECT_EQ(bench.shell().EscapePresses().load(), pressesBefore);
  tap.commands.clear();

  // A press counts once, its auto-repeat and its release not at all.
  const uint64_t before = bench.shell().EscapePresses().load();
  QTest::keyPress(w.graph(), Qt::Key_Escape);
  EXPECT_EQ(bench.shell().EscapePresses().load(), before + 1);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(w.graph(), &repeat);
  QTest::keyRelease(w.graph(), Qt::Key_Escape);
  EXPECT_EQ(bench.shell().EscapePresses().load(), before + 1);
  QTest::keyClick(&w, Qt::Key_Escape);  // to the window itself, no widget in focus
  EXPECT_EQ(bench.shell().EscapePresses().load(), before + 2);

  bench.shell().LockCommands(false);
  EXPECT_FALSE(w.toolbarButton(Command::Stop)->isVisible());
  EXPECT_FALSE(w.menuAction(Command::Stop)->isEnabled());
  QTest::keyClick(w.graph(), Qt::Key_Escape, Qt::ShiftModifier);  // no run: Stop refused
  QTest::keyClick(w.graph(), Qt::Key_R);
  QTest::mouseClick(w.graph(), Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(tap.commands, std::vector<Command>{Command::Run});
  EXPECT_EQ(graphClicks, 1);
  bench.wb().measurement.dataModified = false;
}

TEST(MainWindow, MenuItemsAreInsertedRelabelledAndDeletedByCommand) {
  TestBench bench;
  Shell& s = bench.shell();
  // The new item goes in front of method 0, which is the last of the menu, so it is found second
  // from the end. It starts with a blank text and gets its label in a second step.
  s.InsertMenuItemBefore(MethodItem(0), MethodItem(1), " ");
  s.SetMenuItemText(MethodItem(1), "&0 - A");
  ASSERT_TRUE(s.HasMenuItem(MethodItem(1)));
  auto* methods = qobject_cast<QMenu*>(bench.window().menuAction(MethodItem(0))->parent());
  ASSERT_NE(methods, nullptr);
  // This is a copy of the list from before the deletion, so its size still counts the inserted
  // item when it is compared below. The deleted action must not be reached through it.
  const auto items = methods->actions();
  EXPECT_EQ(items[items.size() - 2]->text(), "&0 - A");
  EXPECT_EQ(s.MenuItemText(MethodItem(1)), "&0 - A");
  s.DeleteMenuItem(MethodItem(1));
  EXPECT_FALSE(s.HasMenuItem(MethodItem(1)));
  EXPECT_EQ(methods->actions().size(), items.size() - 1);
  s.CheckMenuItem(Command{777}, true);  // no such item: nothing happens
  EXPECT_FALSE(s.IsMenuItemChecked(Command{777}));
}

}  // namespace
}  // namespace kavro::test
