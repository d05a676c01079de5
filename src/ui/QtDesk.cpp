// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtDesk.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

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
    case Buttons::YesNoCancel:
    case Buttons::RecoverDiscardCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::SaveAsDiscard: return QMessageBox::Yes | QMessageBox::No;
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
  if (buttons == Buttons::RecoverDiscardCancel) {
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Recover"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Discard"));
  }
  if (buttons == Buttons::SaveAsDiscard) {
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Save &as..."));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Discard"));
    box.setEscapeButton(box.button(QMessageBox::Yes));
  }
  const int result = box.exec();
  switch (result) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: break;
  }
  // Closing a question box by its frame is Cancel where there is one; OK
  // of an OK/Cancel box is the one press that says OK.
  if (buttons == Buttons::OkCancel) return result == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
  if (buttons == Buttons::SaveAsDiscard) return Answer::Yes;
  return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

namespace {

// The extension a pattern such as "*.txt" stands for; empty for anything else.
QString PatternExtension(const QString& pattern) {
  if (!pattern.startsWith(QLatin1String("*.")) || pattern.contains(QLatin1Char(' '))) return QString();
  return pattern.mid(2);
}

}  // namespace

void PrepareFileDialog(QFileDialog& dialog, const FileRequest& request, bool save) {
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!request.title.isEmpty()) dialog.setWindowTitle(request.title);
  dialog.setFileMode(save ? QFileDialog::AnyFile
                          : request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.initialDirectory.isEmpty()) dialog.setDirectory(request.initialDirectory);
  QStringList filters;
  for (const auto& f : request.filters) filters << NameFilter(f);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(request.defaultExtension);
  // The dialog keeps its filters with runs of blanks folded to one and
  // selects only by that folded text.
  const int index = request.filterIndex - 1;
  if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index].simplified());
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  if (!save) return;
  // A name typed without extension gets the extension of the filter in use,
  // so a text export typed as "run1" becomes run1.txt and never lands in
  // (or overwrites) a measurement file run1.kvr.
  const auto follow = [&dialog, request](const QString& chosen) {
    const int i = FilterIndexOf(request, chosen);
    if (i < 1) return;
    const QString ext = PatternExtension(request.filters[i - 1].second);
    dialog.setDefaultSuffix(ext.isEmpty() ? request.defaultExtension : ext);
  };
  if (index >= 0 && index < filters.size()) follow(filters[index]);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
}

int FilterIndexOf(const FileRequest& request, const QString& selected) {
  // The dialog hands its filters back folded ("Text file data (*.txt)"),
  // so the comparison folds them too.
  const QString wanted = selected.simplified();
  for (int i = 0; i < request.filters.size(); ++i)
    if (NameFilter(request.filters[i]).simplified() == wanted) return i + 1;
  return 0;
}

FileChoice QtDesk::RunFileDialog(QWidget* owner, const FileRequest& request, bool save) {
  QFileDialog dialog(owner);
  PrepareFileDialog(dialog, request, save);
  FileChoice choice;
  choice.filterIndex = request.filterIndex;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
  choice.accepted = true;
  choice.path = dialog.selectedFiles().first();
  const int chosen = FilterIndexOf(request, dialog.selectedNameFilter());
  if (chosen > 0) choice.filterIndex = chosen;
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

void FitCaption(QDialog& dialog) {
  // The frame draws the caption in bold beside the icon and the three
  // title-bar buttons; this much room besides the text keeps it whole.
  constexpr int kTitleBarExtras = 110;
  QFont font = dialog.font();
  font.setBold(true);
  const int needed = QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + kTitleBarExtras;
  if (dialog.sizeHint().width() >= needed || dialog.minimumWidth() >= needed) return;
  if (dialog.maximumWidth() >= needed) dialog.setMinimumWidth(needed);
}

int QtDesk::Exec(QDialog& dialog) {
  FitCaption(dialog);
  // A dialog blocks the window it belongs to, not the help window: the
  // calibration guide opened by a dialog's "Help" stays readable and
  // scrollable beside it while the user goes through the steps.
  if (dialog.parentWidget() && !dialog.testAttribute(Qt::WA_SetWindowModality))
    dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec();
}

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
  help_->ShowIndex(page, owner);
}

}  // namespace kavro
