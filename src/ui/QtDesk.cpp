#include "ui/QtDesk.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>

#include "ui/HelpWindow.h"

namespace kavro {

namespace {

QMessageBox::Icon ToQt(Icon icon) {
  switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Stop: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QColor ToQColor(const Rgb& c) { return QColor(c.red, c.green, c.blue); }
Rgb ToRgb(const QColor& c) {
  return Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
             static_cast<uint8_t>(c.blue()), 0};
}

// "Measuring data   (*.kvr)" already names its pattern; a bare description
// gets it appended, since the dialog reads the patterns from the brackets.
QString NameFilter(const QPair<QString, QString>& f) {
  if (f.first.contains(QLatin1Char('('))) return f.first;
  return QStringLiteral("%1 (%2)").arg(f.first, f.second);
}

}  // namespace

QtDesk::QtDesk() = default;
QtDesk::~QtDesk() = default;

Answer QtDesk::Message(QWidget* owner, const QString& text, const QString& title, Icon icon,
                       Buttons buttons) {
  QMessageBox box(ToQt(icon), title, text, ToQt(buttons), owner);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: break;
  }
  // Closing a question box by its frame is Cancel where there is one.
  return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

FileChoice QtDesk::RunFileDialog(QWidget* owner, const FileRequest& request, bool save) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile
                          : request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.initialDirectory.isEmpty()) dialog.setDirectory(request.initialDirectory);
  QStringList filters;
  for (const auto& f : request.filters) filters << NameFilter(f);
  dialog.setNameFilters(filters);
  const int index = request.filterIndex - 1;
  if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  dialog.setDefaultSuffix(request.defaultExtension);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  FileChoice choice;
  choice.filterIndex = request.filterIndex;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
  choice.accepted = true;
  choice.path = dialog.selectedFiles().first();
  const int chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) choice.filterIndex = chosen + 1;
  return choice;
}

FileChoice QtDesk::OpenFile(QWidget* owner, const FileRequest& request) {
  return RunFileDialog(owner, request, false);
}

FileChoice QtDesk::SaveFile(QWidget* owner, const FileRequest& request) {
  return RunFileDialog(owner, request, true);
}

std::optional<QColor> QtDesk::ChooseColour(QWidget* owner, const QColor& initial,
                                           std::array<Rgb, 16>& custom) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(custom[i]));
  QColorDialog dialog(initial, owner);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // The custom colours are kept as edited, whichever way the dialog closed.
  for (int i = 0; i < 16; ++i) custom[i] = ToRgb(QColorDialog::customColor(i));
  if (!ok) return std::nullopt;
  return dialog.selectedColor();
}

std::optional<FontChoice> QtDesk::ChooseFont(QWidget* owner, const QFont& initial,
                                             const QColor& colour) {
  bool ok = false;
  QFont font = QFontDialog::getFont(&ok, initial, owner);
  if (!ok) return std::nullopt;
  // Qt's font dialog has no colour: the colour stays as it was.
  return FontChoice{font, colour};
}

int QtDesk::Exec(QDialog& dialog) { return dialog.exec(); }

bool QtDesk::Print(QWidget* owner, QPrinter& printer) {
  QPrintDialog dialog(&printer, owner);
  // The report is one page: no page numbers to choose. Printing to a PDF
  // file stays offered among the printers.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  return dialog.exec() == QDialog::Accepted;
}

void QtDesk::Help(QWidget* owner, const QString& document) {
  const QUrl page = HelpDocument(document);
  if (page.isEmpty()) {
    QMessageBox::warning(owner, QStringLiteral("Kavro"),
                         QStringLiteral("The help file %1 is not available.").arg(document));
    return;
  }
  if (!help_) help_ = std::make_unique<HelpWindow>();
  help_->ShowIndex(page);
}

}  // namespace kavro
