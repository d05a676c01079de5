// SPDX-License-Identifier: GPL-3.0-or-later
// The real Qt dialogs as the desk sets them up: which filter the Save as
// dialog reports back, which extension a bare typed name gets, and room for
// the caption of a narrow dialog.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/DialogResources.h"
#include "ui/QtDesk.h"

namespace kavro::test {
namespace {

FileRequest SaveAsRequest(int filterIndex) {
  FileRequest r;
  r.filters = {{QStringLiteral("Measuring data  (*.kvr)"), QStringLiteral("*.kvr")},
               {QStringLiteral("Text file data      (*.txt)"), QStringLiteral("*.txt")}};
  r.filterIndex = filterIndex;
  r.defaultExtension = QStringLiteral("kvr");
  r.confirmOverwrite = true;
  return r;
}

// The dialog folds the blank runs of the filter texts; the chosen filter must
// still be recognised, or a text export would be written as a measurement.
TEST(QtFileDialog, ReportsTheSelectedFilterOfTheRequest) {
  for (int index : {1, 2}) {
    const FileRequest request = SaveAsRequest(index);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareFileDialog(dialog, request, true);
    EXPECT_EQ(FilterIndexOf(request, dialog.selectedNameFilter()), index) << dialog.selectedNameFilter().toStdString();
  }
  EXPECT_EQ(FilterIndexOf(SaveAsRequest(1), QStringLiteral("Text file data (*.txt)")), 2);
  EXPECT_EQ(FilterIndexOf(SaveAsRequest(1), QStringLiteral("All files (*)")), 0);
}

TEST(QtFileDialog, SaveExtensionFollowsTheFilterInUse) {
  const FileRequest request = SaveAsRequest(1);
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  PrepareFileDialog(dialog, request, true);
  EXPECT_EQ(dialog.defaultSuffix(), "kvr");
  // What the dialog sends when the user picks the other entry of "Files of type".
  emit dialog.filterSelected(QStringLiteral("Text file data (*.txt)"));
  EXPECT_EQ(dialog.defaultSuffix(), "txt");
  emit dialog.filterSelected(QStringLiteral("Measuring data (*.kvr)"));
  EXPECT_EQ(dialog.defaultSuffix(), "kvr");

  QFileDialog again;
  again.setOption(QFileDialog::DontUseNativeDialog);
  PrepareFileDialog(again, SaveAsRequest(2), true);
  EXPECT_EQ(again.defaultSuffix(), "txt");

  FileRequest open = SaveAsRequest(2);
  QFileDialog opening;
  PrepareFileDialog(opening, open, false);
  EXPECT_EQ(opening.defaultSuffix(), "kvr");
}

// "Cyclic voltammetry" over a single edit was shown cut to "Cyclic ... metry".
TEST(QtDeskCaption, NarrowDialogWidensToItsCaptionAndWideOnesStay) {
  QDialog cycles;
  BuildDialog(cycles, DialogResource::CycleNumber);
  ASSERT_EQ(cycles.windowTitle(), "Cyclic voltammetry");
  QFont bold = cycles.font();
  bold.setBold(true);
  const int caption = QFontMetrics(bold).horizontalAdvance(cycles.windowTitle());
  ASSERT_LT(cycles.sizeHint().width(), caption + 100);  // the fault this guards against
  FitCaption(cycles);
  cycles.show();
  EXPECT_GE(cycles.width(), caption + 100);

  QDialog parameters;
  BuildDialog(parameters, DialogResource::MeasParam);
  const int minimum = parameters.minimumWidth();
  FitCaption(parameters);
  EXPECT_EQ(parameters.minimumWidth(), minimum);

  QDialog fixed;
  fixed.setWindowTitle(QStringLiteral("A caption far longer than the dialog may grow"));
  fixed.setFixedWidth(120);
  FitCaption(fixed);
  EXPECT_EQ(fixed.minimumWidth(), 120);
  EXPECT_EQ(fixed.maximumWidth(), 120);
}

// The help window that a dialog's "Help" opens takes clicks while that
// dialog is still open.
TEST(QtDeskModality, HelpWindowStaysUsableBesideAnOpenDialog) {
  QtDesk desk;
  QWidget window;
  window.resize(300, 200);
  window.show();
  QPushButton help(QStringLiteral("guide"));
  help.resize(200, 100);
  help.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  bool clicked = false;
  QObject::connect(&help, &QPushButton::clicked, [&clicked] { clicked = true; });

  QDialog dialog(&window);
  QTimer::singleShot(0, &dialog, [&] {
    QTest::mouseClick(help.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
    dialog.reject();
  });
  EXPECT_EQ(desk.Exec(dialog), QDialog::Rejected);
  EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace kavro::test
