// The main window as a user meets it: menu tree, accelerators, toolbar and
// status strip, the electrode items a potentiostat does not support.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "app/MainWindow.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// "text|command" per item, "-" per separator, one list per popup.
QStringList MenuTree(QMainWindow& w) {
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
      "[&File]", "&New|101", "&Open            F2|102", "&Save            F3|103",
      "Sa&ve as...|104", "-", "Page set&up|105", "&Print             F5|106", "-",
      "&Config write|107", "-", "E&xit|108",
      "[&Work]", "&Run|201", "-", "&Measurement|202", "&Description|203", "-",
      "&Set base frequency  F12|204",
      "[&Range]", "&Potential|301", "&Current|302", "&Frequency|303", "-", "&Sweep speed|304",
      "&Number of cycles|305", "Po&tential step|306", "&Base frequency|307",
      "Frequency &damping|308",
      "[&Options]", "&2 electrodes|401", "&3 electrodes|402", "&4 electrodes|403", "-",
      "&Microbalance frequency|404", "&Reference frequency|405", "&Difference frequency|406", "-",
      "&Total charge analysis|407", "&Peak charge analysis|408", "Re&sistance analysis|409",
      // One method, "Standard": the resource's "Item" relabelled by SelectMethod.
      "[&Methods]", "&Insert method|501", "&Delete method|502", "-", "&0 - Standard|519",
      "[&Setup]", "&SAMPL module|601", "&HERZA module|602", "&Graph setup|603", "-",
      "&Potential calibration|604", "&Current calibration|605",
      "[&Help]", "&Help index      F1|701", "&Module info|702", "&About...|703"};
  EXPECT_EQ(MenuTree(bench.window()), expected);
  EXPECT_EQ(bench.window().windowTitle(), "Kavro");
  EXPECT_FALSE(bench.window().windowIcon().isNull());
}

}  // namespace
}  // namespace kavro::test
