// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one door to every message box, common dialog and modal dialog of the
// program. QtDesk shows the real thing; tests use a scripted desk that
// answers from a script and records what was shown.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "data/DisplaySettings.h"

class QDialog;
class QPrinter;
class QWidget;

namespace kavro {

enum class Icon { None, Information, Exclamation, Question, Stop };
// RecoverDiscardCancel: "Recover" answers Yes, "Discard" No.
// SaveAsDiscard: "Save as..." answers Yes, "Discard" No; closing the box
// is Save as, so that no key lets points go unasked.
enum class Buttons { Ok, YesNo, YesNoCancel, RecoverDiscardCancel, OkCancel, SaveAsDiscard };
enum class Answer { Ok, Yes, No, Cancel };

struct FileRequest {
  QString initialDirectory;
  // Pairs of description and pattern, e.g. {"Measuring data   (*.kvr)", "*.kvr"}.
  QList<QPair<QString, QString>> filters;
  int filterIndex = 1;         // 1-based, as stored in saveFilterIndex
  QString defaultExtension;    // without the point
  bool mustExist = false;      // open dialog
  bool confirmOverwrite = false;  // save dialog
  QString title;               // the dialog's title; empty: the platform's own
};

struct FileChoice {
  bool accepted = false;
  QString path;                // absolute path of the chosen file
  int filterIndex = 1;         // the filter index when the dialog closed
};

struct FontChoice {
  QFont font;
  QColor colour;
};

class Desk {
 public:
  virtual ~Desk() = default;
  // A message box owned by `owner`; returns the button pressed.
  virtual Answer Message(QWidget* owner, const QString& text, const QString& title,
                         Icon icon, Buttons buttons) = 0;
  virtual FileChoice OpenFile(QWidget* owner, const FileRequest& request) = 0;
  virtual FileChoice SaveFile(QWidget* owner, const FileRequest& request) = 0;
  // The colour chooser; `custom` holds its 16 custom colours and is edited
  // in place, as the chooser does.
  virtual std::optional<QColor> ChooseColour(QWidget* owner, const QColor& initial,
                                             std::array<Rgb, 16>& custom) = 0;
  virtual std::optional<FontChoice> ChooseFont(QWidget* owner, const QFont& initial,
                                               const QColor& colour) = 0;
  // Runs one of the program's own dialogs modally; returns QDialog's result
  // code (QDialog::Accepted or QDialog::Rejected).
  virtual int Exec(QDialog& dialog) = 0;
  // The print dialog on `printer`; false when the user cancelled.
  virtual bool Print(QWidget* owner, QPrinter& printer) = 0;
  // Opens a help document ("KAVRO.HLP", "POSTACAL.HLP") at its index.
  virtual void Help(QWidget* owner, const QString& document) = 0;
};

}  // namespace kavro
