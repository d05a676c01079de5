// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Desk that answers from a script and records everything it was asked to
// show, in order, so command behaviour is tested without a person.
//
// Script first, then run the command:
//   desk.Answer(Answer::Yes);                         // the next question box
//   desk.ChooseFile("/tmp/x/a.kvr", 1);               // the next file dialog
//   desk.ScriptDialog({SetText(MeasParamControl::Cycles, "5"),
//                      Click(DialogButton::Ok)});      // the next Exec
//
// Unscripted requests:
// - a box with only an OK button answers Ok and takes nothing from the
//   script (nothing to decide), so answers scripted for questions wait;
// - a question box (Yes/No or Yes/No/Cancel), a file dialog, a colour or
//   font chooser, the print dialog and Exec of a dialog fail the running
//   test (ADD_FAILURE) and answer as if the user cancelled. A test states
//   every decision the user makes.
// - a scripted answer that the question box does not offer (Cancel for a
//   Yes/No box) also fails the test.
//
// Exec(dialog) shows the dialog (offscreen), runs its actions one after the
// other synchronously, and returns dialog.result(). Clicking a button runs
// the dialog's own handler, so a dialog that refuses its input stays open
// and shows its message through this desk (answered from the message
// script). A dialog still open when its actions are used up fails the test
// and is closed as rejected. Help requests are only recorded.

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro::test {

// One action against a dialog under Exec.
struct DialogAction {
  enum class Kind { SetText, SelectItem, Check, Click, Wait, Inspect, Keys, Key };
  Kind kind;
  std::optional<ControlId> id;            // SetText, SelectItem, Check, Click
  QString text;                           // SetText
  int value = 0;                          // SelectItem: row index; Wait: milliseconds; Key: Qt::Key
  std::function<void(QDialog&)> inspect;  // Inspect: runs against the dialog
};

// Sets the text of edit (QLineEdit, QPlainTextEdit, QTextEdit, editable
// QComboBox) id, as typing it would: textEdited/textChanged are emitted.
DialogAction SetText(ControlId id, const QString& text);
// Selects row `index` of a QComboBox or QListWidget id (signals emitted).
DialogAction SelectItem(ControlId id, int index);
// Checks radio button or check box id by clicking it (toggled/clicked
// emitted) unless it is already checked.
DialogAction Check(ControlId id);
// Clicks push button id, running the dialog's handler for it.
DialogAction Click(ControlId id);
// Processes events for `ms` milliseconds (dialogs with timers).
DialogAction Wait(int ms);
// Runs `f` against the dialog, e.g. to read what it shows.
DialogAction Inspect(std::function<void(QDialog&)> f);
// Types `text` a key at a time into the dialog's window, as the platform
// delivers typing: each key reaches whichever control has the keyboard.
// The dialog must have become the active window (fails the test if not).
DialogAction Keys(const QString& text);
// One press and release of `key` (Enter, Tab, ...) the same way.
DialogAction Key(Qt::Key key);

// What the desk was asked to show, in order.
struct Shown {
  enum class Kind { Message, OpenFile, SaveFile, Colour, Font, Dialog, Print, Help };
  Kind kind;
  QString text;     // message text; dialog object name; help document
  QString title;    // message title; dialog window title
  Icon icon = Icon::None;
  Buttons buttons = Buttons::Ok;
  Answer answer = Answer::Ok;  // the answer given to a message
  FileRequest file;            // OpenFile, SaveFile
};

class ScriptedDesk : public Desk {
 public:
  // --- script ---
  void Answer(kavro::Answer a) { answers_.push_back(a); }
  void ChooseFile(const QString& path, int filterIndex = 1);
  void CancelFile();
  void ChooseColour(const QColor& c) { colours_.push_back(c); }
  void CancelColour() { colours_.push_back(std::nullopt); }
  void ChooseFont(const QFont& f, const QColor& colour) { fonts_.push_back(FontChoice{f, colour}); }
  void CancelFont() { fonts_.push_back(std::nullopt); }
  void AnswerPrint(bool ok) { prints_.push_back(ok); }
  void ScriptDialog(std::vector<DialogAction> actions) { dialogs_.push_back(std::move(actions)); }

  // --- record ---
  const std::vector<Shown>& shown() const { return shown_; }
  // Only the message boxes, in order (kept as they come, so references into
  // it stay valid until the next box or ClearRecord).
  const std::vector<Shown>& messages() const { return messages_; }
  // Texts of the message boxes, in order.
  QStringList messageTexts() const;
  void ClearRecord() {
    shown_.clear();
    messages_.clear();
  }
  // True when every scripted answer has been used.
  bool ScriptUsedUp() const;

  // --- Desk ---
  kavro::Answer Message(QWidget* owner, const QString& text, const QString& title, Icon icon,
                        Buttons buttons) override;
  FileChoice OpenFile(QWidget* owner, const FileRequest& request) override;
  FileChoice SaveFile(QWidget* owner, const FileRequest& request) override;
  std::optional<QColor> ChooseColour(QWidget* owner, const QColor& initial,
                                     std::array<Rgb, 16>& custom) override;
  std::optional<FontChoice> ChooseFont(QWidget* owner, const QFont& initial,
                                       const QColor& colour) override;
  int Exec(QDialog& dialog) override;
  bool Print(QWidget* owner, QPrinter& printer) override;
  void Help(QWidget* owner, const QString& document) override;

 private:
  // Records the request and takes the next scripted answer, or fails the
  // test and answers `cancelled` when there is none.
  template <typename T>
  T Next(Shown::Kind kind, std::deque<T>& script, const char* what, T cancelled,
         const FileRequest& request = {});
  void Run(QDialog& dialog, const DialogAction& action);
  void TypeInto(QDialog& dialog, const DialogAction& action);

  std::deque<kavro::Answer> answers_;
  std::deque<FileChoice> files_;
  std::deque<std::optional<QColor>> colours_;
  std::deque<std::optional<FontChoice>> fonts_;
  std::deque<bool> prints_;
  std::deque<std::vector<DialogAction>> dialogs_;
  std::vector<Shown> shown_;
  std::vector<Shown> messages_;
};

}  // namespace kavro::test
