// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Commands.h"
#include "app/Messages.h"
#include "data/SafeFile.h"
#include "data/SettingsFile.h"
#include "kavro/Version.h"
#include "resources/StatusField.h"
#include "ui/ControlIds.h"

namespace kavro {

namespace {

// ABOUT: the program icon, name, version, year and licence, and OK.
class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ABOUT"));
    setWindowTitle(QStringLiteral("About Kavro"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/ICON_1.png")).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("<b>Kavro</b><br>EQCM measuring station<br>Version " KAVRO_VERSION
                                           "<br>" KAVRO_YEAR "<br>GPL-3.0-or-later, no warranty"),
                            this);
    text->setObjectName(ControlName(AboutControl::Text));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(ControlName(DialogButton::Ok));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(row);
    box->addWidget(ok, 0, Qt::AlignHCenter);
  }
};

}  // namespace

// When QuerySave returns false, nothing is cleared or redrawn and the current measurement stays as
// it was.
void NewMeasurement(Context& c) {
  if (!QuerySave(c)) return;
  ClearMeasurement(c);
  c.shell.RepaintGraph();
}

void HelpIndex(Context& c) {
  c.desk.Help(c.shell.Window(), QStringLiteral("KAVRO.HLP"));
  c.shell.RepaintGraph();
}

void About(Context& c) {
  AboutDialog dialog(c.shell.Window());
  c.desk.Exec(dialog);
  c.shell.RepaintGraph();
}

namespace {

// The record "&Config write" stores: the table with the current parameters
// in their slot and the display settings.
SettingsRecord RecordToWrite(const Workbench& wb) {
  SettingsRecord record = wb.table;
  record.methods[record.currentMethod] = wb.parameters;
  record.displaySettings = wb.displaySettings;
  return record;
}

bool WriteSettingsRecord(Context& c) {
  Workbench& wb = c.wb;
  c.shell.SetStatus(Id(StatusField::Activity), QStringLiteral(" Writting"));
  wb.table = RecordToWrite(wb);
  std::string error;
  bool written = WriteSettingsFile(wb.folders.config, wb.table, error);
  if (written) wb.writtenTable = wb.table;
  // The view settings beside kavro.ini; a file that was refused at the
  // start is left for the user to mend.
  if (written && !wb.viewRefused) {
    const std::string path = JoinPath(wb.folders.config, kViewSettingsName);
    std::string reason;
    written = WriteFileSafely(path, ViewSettingsText(wb.view), reason, Naming::Own);
    if (!written) error = "Cannot write " + path + ": " + reason;
  }
  c.shell.SetStatus(Id(StatusField::Activity), QString());
  if (!written) ShowError(c, QString::fromStdString(error));
  c.shell.RepaintGraph();
  return written;
}

}  // namespace

void WriteSettings(Context& c) { WriteSettingsRecord(c); }

bool QueryWriteSettings(Context& c) {
  SettingsRecord record = RecordToWrite(c.wb);
  // Every run stamps its date and time into the first line of the
  // description: that alone is no change to ask about.
  auto body = [](const std::string& d) {
    const std::size_t cr = d.find('\r');
    return cr == std::string::npos ? std::string() : d.substr(cr);
  };
  FixedText<1001>& description = record.methods[record.currentMethod].description;
  const FixedText<1001>& written = c.wb.writtenTable.methods[record.currentMethod].description;
  if (body(description.str()) == body(written.str())) description = written;
  if (record == c.wb.writtenTable) return true;
  switch (c.desk.Message(c.shell.Window(), QStringLiteral("Write the changed methods and settings?"),
                         QStringLiteral("Kavro"), Icon::Question, Buttons::YesNoCancel)) {
    case Answer::Yes: return WriteSettingsRecord(c);  // a failed write keeps the window
    case Answer::No: return true;
    default: return false;
  }
}

}  // namespace kavro
