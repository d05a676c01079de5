// The real widgets, driven with Qt Test: keys typed into the edits and a
// mouse click on OK, offscreen, through the commands of the main window.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro::test {
namespace {

void Type(QDialog& d, int id, const QString& text) {
  auto* edit = Control<QLineEdit>(d, id);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

void ClickOk(QDialog& d) { QTest::mouseClick(Control<QPushButton>(d, 1), Qt::LeftButton); }

TEST(DialogsGui, MeasParamTypedAndConfirmedWithTheMouse) {
  TestBench bench;
  bench.desk.ClearRecord();
  QString cut;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
    Type(d, 109, "12");
    Type(d, 110, "0.5");
    Type(d, 115, "0.5");
    Type(d, 108, "15 mV/s");
    Type(d, 101, "1234567890123456789012345");  // more than the edit takes
    cut = Control<QLineEdit>(d, 101)->text();
    Type(d, 101, "-10");
    Type(d, 111, "7");
    ClickOk(d);
  })});
  bench.Dispatch(202);
  EXPECT_EQ(cut, "12345678901234567890");
  const MethodParameters& p = bench.wb().parameters;
  EXPECT_EQ(p.cycles, 12);
  EXPECT_NEAR(static_cast<double>(p.potentialStep), 0.0005, 1e-15);
  EXPECT_EQ(p.beginPotentialText.str(), "-10");
  EXPECT_EQ(p.sweepSpeedText.str(), "15 mV/s");
  EXPECT_EQ(bench.wb().displaySettings.dampingPercent, 0);
  EXPECT_EQ(bench.shell().Status(902), "15 mV/s");
  // The count 7 is one the potentiostat refuses.
  EXPECT_EQ(bench.desk.messageTexts(), QStringList{"Invalid number of electrodes"});
  EXPECT_EQ(bench.wb().table.methods[0], p);
}

TEST(DialogsGui, CurrentAxisRefusalShowsItsBoxAndStaysOpen) {
  TestBench bench;
  bench.desk.ClearRecord();
  bool openAfterRefusal = false, openAfterAccept = true;
  QStringList messagesWhileOpen;
  QString titleWhileOpen;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
    Type(d, 102, "2 uX");
    ClickOk(d);
    openAfterRefusal = d.isVisible();
    messagesWhileOpen = bench.desk.messageTexts();
    if (!bench.desk.messages().empty()) titleWhileOpen = bench.desk.messages()[0].title;
    Type(d, 102, "2 uA");
    ClickOk(d);
    openAfterAccept = d.isVisible();
  })});
  bench.Dispatch(302);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(messagesWhileOpen, QStringList{"Invalid value of current"});
  EXPECT_EQ(titleWhileOpen, "Current axis");
  EXPECT_FALSE(openAfterAccept);
  EXPECT_EQ(bench.wb().parameters.currentMaxText.str(), "2 uA");
  EXPECT_DOUBLE_EQ(static_cast<double>(bench.wb().derived.currentAxis.max), 2e-6);
}

}  // namespace
}  // namespace kavro::test
