// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QRadioButton>

#include "dialogs/GraphSetupDialog.h"
#include "graph/Graph.h"
#include "support/ScriptedDesk.h"
#include "ui/ControlIds.h"

namespace kavro {
namespace {

using test::Check;
using test::Click;
using test::Inspect;
using test::ScriptedDesk;
using test::SetText;
using test::Wait;
using enum GraphSetupControl;

TEST(GraphSetup, PartitionCountInputs) {
  struct Case { const char* text; bool ok; int16_t value; };
  for (auto c : {Case{"1", false, 0}, Case{"256", false, 0}, Case{"abc", false, 0},
                 Case{"", false, 0}, Case{"10 ", false, 0}, Case{"  12", true, 12},
                 Case{"2", true, 2}, Case{"255", true, 255}, Case{"+40", true, 40},
                 Case{"-12", false, 0}, Case{"1e1", false, 0}, Case{"99999999999999999999", false, 0},
                 Case{"  ", false, 0}}) {
    int16_t v = -1;
    EXPECT_EQ(ParsePartitionCount(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : -1) << '"' << c.text << '"';
  }
}

TEST(GraphSetup, RefusedCountKeepsTheDialogOpen) {
  for (const char* bad : {"1", "256", "x", "", "10 "}) {
    ScriptedDesk desk;
    GraphSettings g;
    desk.ScriptDialog({SetText(PartitionCount, bad), Click(DialogButton::Ok), SetText(PartitionCount, "  12"),
                       Click(DialogButton::Ok)});
    EXPECT_TRUE(RunGraphSetup(desk, nullptr, g)) << bad;
    EXPECT_EQ(g.partitionCount, 12) << bad;
    ASSERT_EQ(desk.messages().size(), 1u) << bad;
    const test::Shown& m = desk.messages()[0];
    EXPECT_EQ(m.text, "Invalid value of parts");
    EXPECT_EQ(m.title, "Graph setup");
    EXPECT_EQ(m.icon, Icon::Exclamation);
    EXPECT_EQ(m.buttons, Buttons::Ok);
  }
}

TEST(GraphSetup, MarkStyleButtonsAndCancel) {
  ScriptedDesk desk;
  GraphSettings g;  // mark style 2: "dots"
  std::vector<bool> checked;
  auto readButtons = [&](QDialog& d) {
    checked.clear();
    for (GraphSetupControl id : {MarkNone, MarkDots, MarkDashLine, MarkSolidLine})
      checked.push_back(Control<QRadioButton>(d, id)->isChecked());
  };
  desk.ScriptDialog(
      {Inspect(readButtons), Check(MarkSolidLine), Check(MarkNone), Click(DialogButton::Cancel)});
  EXPECT_FALSE(RunGraphSetup(desk, nullptr, g));
  EXPECT_EQ(g, GraphSettings{});  // Cancel leaves everything
  desk.ScriptDialog({Check(MarkDashLine), Inspect(readButtons), Click(DialogButton::Ok)});
  EXPECT_TRUE(RunGraphSetup(desk, nullptr, g));
  EXPECT_EQ(g.markStyle, 1);
  EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
  // A stored style without a button selects none.
  g.markStyle = 3;
  desk.ScriptDialog({Inspect(readButtons), Click(DialogButton::Ok)});
  RunGraphSetup(desk, nullptr, g);
  EXPECT_EQ(checked, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(g.markStyle, 3);
}

TEST(GraphSetup, ColoursComeFromTheChooserWithTheCustomColours) {
  ScriptedDesk desk;
  GraphSettings g;
  desk.ChooseColour(QColor(1, 2, 3));
  desk.CancelColour();
  desk.ChooseColour(QColor(7, 8, 9));
  desk.ScriptDialog(
      {Click(TraceColour), Click(MarkColour), Click(BackgroundColour), Click(DialogButton::Ok)});
  EXPECT_TRUE(RunGraphSetup(desk, nullptr, g));
  EXPECT_EQ(g.traceColour, (Rgb{1, 2, 3, 0}));
  EXPECT_EQ(g.markColour, GraphSettings{}.markColour);
  EXPECT_EQ(g.backgroundColour, (Rgb{7, 8, 9, 0}));

  desk.ChooseColour(QColor(50, 60, 70));
  desk.ScriptDialog({Click(BackgroundColour), Click(DialogButton::Cancel)});
  EXPECT_FALSE(RunGraphSetup(desk, nullptr, g));
  EXPECT_EQ(g.backgroundColour, (Rgb{7, 8, 9, 0}));
}

TEST(GraphSetup, PreviewAppearsAfterHalfASecondAtItsPlace) {
  ScriptedDesk desk;
  GraphSettings g;
  g.markStyle = 0;
  bool nullAtFirst = false;
  QImage preview;
  desk.ScriptDialog({Inspect([&](QDialog& d) {
                       nullAtFirst = static_cast<GraphSetupDialog&>(d).preview().isNull();
                     }),
                     Wait(700),
                     Inspect([&](QDialog& d) { preview = static_cast<GraphSetupDialog&>(d).preview(); }),
                     Click(DialogButton::Cancel)});
  RunGraphSetup(desk, nullptr, g);
  EXPECT_TRUE(nullAtFirst);
  ASSERT_EQ(preview.size(), QSize(98, 90));  // (136, 38)-(234, 128)
  auto at = [&](int x, int y) { return preview.pixel(x - 136, y - 38); };
  EXPECT_EQ(at(136, 50), qRgb(0, 0, 0));                  // frame
  EXPECT_EQ(at(233, 127), qRgb(0, 0, 0));
  EXPECT_EQ(at(150, 61), ColourOf(g.markColour).rgb());   // grid row
  EXPECT_EQ(at(185, 45), ColourOf(g.markColour).rgb());   // grid column
  EXPECT_EQ(at(150, 45), qRgb(255, 255, 255));            // background
  // The sine: i = 24 gives 83 - round(30 sin 1.6) = 53.
  EXPECT_EQ(at(161, 53), ColourOf(g.traceColour).rgb());
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

TEST(GraphSetup, NumbersAtGridLinesChangesOnlyWithOk) {
  test::ScriptedDesk desk;
  GraphSettings g;
  bool numbers = true;
  desk.ScriptDialog({test::Click(GraphSetupControl::NumbersAtGridLines), test::Click(DialogButton::Cancel)});
  EXPECT_FALSE(RunGraphSetup(desk, nullptr, g, &numbers));
  EXPECT_TRUE(numbers);
  desk.ScriptDialog({test::Click(GraphSetupControl::NumbersAtGridLines), test::Click(DialogButton::Ok)});
  EXPECT_TRUE(RunGraphSetup(desk, nullptr, g, &numbers));
  EXPECT_FALSE(numbers);
  EXPECT_EQ(g, GraphSettings{});
}

}  // namespace
}  // namespace kavro
