// The real file dialog as the desk sets it up for Save as: which filter it
// reports back and which extension a bare typed name gets.

#include <gtest/gtest.h>

#include <QFileDialog>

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

}  // namespace
}  // namespace kavro::test
