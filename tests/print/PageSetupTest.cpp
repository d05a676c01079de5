// SPDX-License-Identifier: GPL-3.0-or-later
// Page setup (command 105) and the report font record.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "dialogs/PageSetupDialog.h"
#include "report/ReportFont.h"
#include "support/DialogControls.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro {
namespace {

using namespace kavro::test;
using enum PageSetupControl;

// Returns a reference into the bench's live settings, so a test can both seed the page before the
// dialog opens and read what Ok stored. To hold on to an earlier state, a test must copy it into a
// value.
PageSetup& PageOf(TestBench& bench) { return bench.wb().displaySettings.pageSetup; }

TEST(PageSetup, OkRulesForLengths) {
  struct Case {
    const char *width, *height, *left, *top;
    long double frameWidth, frameHeight, leftMargin, topMargin;
  };
  // Starting from 16 x 24 at margins 2 and 1.
  const Case cases[] = {
      {"0.5", "30", "2.0", "1.0", 16, 30, 2, 1},    // too narrow: width kept
      {"1.0", "0.99", "2", "1", 1, 24, 2, 1},       // 1.0 is enough, 0.99 is not
      {"abc", "24", "abc", "1", 16, 24, 0, 1},      // not numbers: width kept, margin 0
      {"16", "24", "2", "-1", 16, 24, 2, -1},       // negative margins stored
      {" 12.5", "", "1e1", "x1", 12.5L, 24, 10, 0}, // blanks before, empty, exponent
      // Only the first 20 characters are read.
      {"16", "24", "1234567890123456789012", "1", 16, 24, 12345678901234567890.0L, 1},
  };
  // A fresh bench for each case restores 16 x 24 with margins 2 and 1. A kept width therefore
  // shows as 16, not as the width an earlier case stored.
  for (const Case& c : cases) {
    TestBench bench;
    // The steps are queued before the command is dispatched, because the dialog takes them while
    // it runs inside Dispatch.
    bench.desk.ScriptDialog({SetText(FrameWidth, c.width), SetText(FrameHeight, c.height),
                             SetText(LeftMargin, c.left), SetText(TopMargin, c.top), Click(DialogButton::Ok)});
    bench.Dispatch(Command::PageSetup);
    const PageSetup& p = PageOf(bench);
    // Exact equality works because the expected lengths are whole or end in .5. Even
    // 12345678901234567890 lies below 2^64 and so fits a 64-bit mantissa.
    EXPECT_EQ(p.frameWidth, c.frameWidth) << c.width;
    EXPECT_EQ(p.frameHeight, c.frameHeight) << c.height;
    EXPECT_EQ(p.leftMargin, c.leftMargin) << c.left;
    EXPECT_EQ(p.topMargin, c.topMargin) << c.top;
    // A refused length is dropped silently: Ok still closes the dialog and no message box appears.
    EXPECT_TRUE(bench.desk.messages().empty());
  }
}

TEST(PageSetup, LengthsShownWithOneDecimalAndStoredAsShown) {
  TestBench bench;
  // 2.25 lies halfway between two one-decimal texts, so either 2.2 or 2.3 is accepted below. What
  // counts is that the stored margin then equals the text shown.
  PageOf(bench).leftMargin = 2.25L;
  PageOf(bench).topMargin = -1;
  QStringList shown;
  // The texts are read before the Ok click, while the dialog is still open.
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             for (PageSetupControl id : {FrameWidth, FrameHeight, LeftMargin, TopMargin})
                               shown << Control<QLineEdit>(d, id)->text();
                             EXPECT_EQ(d.windowTitle(), "Page setup");
                           }),
                           Click(DialogButton::Ok)});
  bench.Dispatch(Command::PageSetup);
  // Stops here if the inspection did not run, since the lines below index into the list.
  ASSERT_EQ(shown.size(), 4);
  EXPECT_EQ(shown[0], "16.0");
  EXPECT_EQ(shown[1], "24.0");
  EXPECT_TRUE(shown[2] == "2.2" || shown[2] == "2.3") << shown[2].toStdString();
  EXPECT_EQ(shown[3], "-1.0");
  // Compared with long double literals, because 2.2 as a double differs from 2.2L. Pressing Ok
  // without an edit thus changes a stored 2.25.
  EXPECT_EQ(PageOf(bench).leftMargin, shown[2].toDouble() == 2.2 ? 2.2L : 2.3L);
}

// Each name stands for the control its label or its own text describes.
TEST(PageSetup, NamedControlsSitBesideTheirLabels) {
  ScriptedDesk desk;
  PageSetupDialog d(desk, PageSetup{});
  QStringList texts;
  for (PageSetupControl id : {FrameWidth, FrameHeight, LeftMargin, TopMargin}) texts << LabelOf(d, id);
  for (PageSetupControl id : {SelectFont, LineColour}) texts << Control<QPushButton>(d, id)->text();
  EXPECT_EQ(texts, (QStringList{"Size of frame [cm]: / width", "Size of frame [cm]: / height",
                                "Margins [cm]: / left", "Margins [cm]: / top", "&Select font",
                                "&Line color"}));
}

TEST(PageSetup, CancelKeepsEverythingChosenMeanwhileOut) {
  TestBench bench;
  // A copy, not a reference: a reference would compare the settings with themselves at the end.
  const PageSetup before = PageOf(bench);
  bench.desk.ChooseFont(QFont("DejaVu Sans", 20), QColor(Qt::red));
  bench.desk.ChooseColour(QColor(0, 128, 0));
  bench.desk.ScriptDialog(
      {SetText(FrameWidth, "10"), Click(SelectFont), Click(LineColour), Click(DialogButton::Cancel)});
  bench.Dispatch(Command::PageSetup);
  EXPECT_EQ(PageOf(bench), before);
}

TEST(PageSetup, ChosenFontAndColoursTakenOnOk) {
  TestBench bench;
  bench.desk.ChooseFont(QFont("DejaVu Sans", 18, QFont::Bold, true), QColor(Qt::red));
  bench.desk.ChooseColour(QColor(0, 128, 0));
  bench.desk.ScriptDialog({Click(SelectFont), Click(LineColour), Click(DialogButton::Ok)});
  bench.Dispatch(Command::PageSetup);
  const PageSetup& p = PageOf(bench);
  EXPECT_EQ(p.reportFont.faceName.str(), "DejaVu Sans");
  // 18 pt * 96 / 72 = 24 pixels, stored with a negative sign.
  EXPECT_EQ(p.reportFont.height, -24);  // 18 pt on the 96-dpi screen
  EXPECT_EQ(p.reportFont.weight, 700);
  EXPECT_EQ(p.reportFont.italic, 1);
  EXPECT_EQ(p.reportFont.outPrecision, 3);  // the rest of the record stays
  // The text colour comes from the font chooser's answer, the line colour from the colour
  // chooser's.
  EXPECT_EQ(p.textColour, (Rgb{255, 0, 0, 0}));
  EXPECT_EQ(p.lineColour, (Rgb{0, 128, 0, 0}));
}

// Records what the colour chooser was opened with and scribbles on the
// custom colours, as a user defining one would.
class ColourWatchingDesk : public ScriptedDesk {
 public:
  std::vector<std::array<Rgb, 16>> customs;
  std::vector<QColor> initials;
  std::optional<QColor> ChooseColour(QWidget* owner, const QColor& initial,
                                     std::array<Rgb, 16>& custom) override {
    // Copied before the fill below; the other way round, the record would hold the scribble
    // instead of what the dialog passed in.
    customs.push_back(custom);
    initials.push_back(initial);
    custom.fill(Rgb{1, 2, 3, 0});
    return ScriptedDesk::ChooseColour(owner, initial, custom);
  }
  using ScriptedDesk::ChooseColour;
};

TEST(PageSetup, ColourChooserStartsWithWhiteCustomColoursEveryTime) {
  ColourWatchingDesk desk;
  PageSetup page;
  page.lineColour = Rgb{10, 20, 30, 0};
  PageSetupDialog dialog(desk, page);
  // The answers are used in order: the first click gets this colour, the second is cancelled. The
  // second opening must start from 200, 0, 0, and cancelling it must leave that colour in place.
  desk.ChooseColour(QColor(200, 0, 0));
  desk.CancelColour();
  desk.ScriptDialog({Click(LineColour), Click(LineColour), Click(DialogButton::Ok)});
  desk.Exec(dialog);
  ASSERT_EQ(desk.customs.size(), 2u);
  for (const auto& custom : desk.customs)
    for (const Rgb& c : custom) EXPECT_EQ(c, (Rgb{255, 255, 255, 0}));
  EXPECT_EQ(desk.initials[0], QColor(10, 20, 30));
  EXPECT_EQ(desk.initials[1], QColor(200, 0, 0));  // the copy's colour so far
  EXPECT_EQ(dialog.pageSetup().lineColour, (Rgb{200, 0, 0, 0}));
}

TEST(ReportFontRecord, StoredRecordShowsItsFontAndComesBackUnchanged) {
  LogFont plain;  // the default: 12 units, Times New Roman
  LogFont styled;
  styled.height = -16;
  styled.weight = 700;
  styled.italic = 1;
  styled.underline = 1;
  styled.strikeOut = 1;
  styled.charSet = 238;
  styled.pitchAndFamily = 18;
  styled.faceName.set("Arial");
  LogFont light = plain;
  light.weight = 300;
  for (const LogFont& r : {plain, styled, light}) {
    QFont f = FontOfLogFont(r);
    EXPECT_EQ(f.family(), QString::fromStdString(r.faceName.str()));
    // The sign of the height plays no part in the size: 12 units give 9 pt and -16 give 12 pt.
    EXPECT_DOUBLE_EQ(f.pointSizeF(), std::abs(r.height) * 72.0 / 96.0);
    EXPECT_EQ(f.italic(), r.italic != 0);
    EXPECT_EQ(f.underline(), r.underline != 0);
    EXPECT_EQ(f.strikeOut(), r.strikeOut != 0);
    EXPECT_EQ(static_cast<int>(f.weight()), r.weight == 0 ? int{QFont::Normal} : int{r.weight});
    // The record is also passed in as the base. A QFont's point size cannot tell 12 from -12, so
    // the sign has to come from there, as do fields such as the pitch and family.
    EXPECT_EQ(LogFontOfFont(f, r), r);
  }
  // The height given here replaces the record's own -16, and its magnitude becomes the pixel size.
  QFont device = DeviceFontOfLogFont(styled, -48);
  EXPECT_EQ(device.pixelSize(), 48);
  EXPECT_TRUE(device.bold() && device.italic() && device.underline() && device.strikeOut());
}

TEST(ReportFontRecord, LongFaceNamesFitTheField) {
  QFont f;
  f.setFamily(QString(40, QLatin1Char('F')));
  f.setPointSize(9);
  LogFont r = LogFontOfFont(f, LogFont{});
  // Of the 40 characters, the first 31 are kept.
  EXPECT_EQ(r.faceName.str(), std::string(31, 'F'));
  EXPECT_EQ(r.height, 12);  // 9 pt is the record's own 12 units: kept as stored
}

}  // namespace
}  // namespace kavro
