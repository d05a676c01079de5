// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedDesk.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace kavro::test {

// Stands in for the person at the keyboard: a test builds DialogAction steps, queues them with
// other answers on a ScriptedDesk, and the code under test takes from the front of the matching
// queue each time it asks. Exec plays a dialog's steps through Run, which hands key steps to
// TypeInto; a handler triggered by a step can call back into the desk and use up answers
// meanwhile. Mismatches are reported with ADD_FAILURE, which does not stop the test, so each path
// still returns a usable answer. Everything must therefore be queued, in the order it will be
// asked for, before the command runs.
DialogAction SetText(ControlId id, const QString& text) {
  return {DialogAction::Kind::SetText, id, text, 0, {}};
}
DialogAction SelectItem(ControlId id, int index) {
  return {DialogAction::Kind::SelectItem, id, {}, index, {}};
}
DialogAction Check(ControlId id) { return {DialogAction::Kind::Check, id, {}, 0, {}}; }
DialogAction Click(ControlId id) { return {DialogAction::Kind::Click, id, {}, 0, {}}; }
DialogAction Wait(int ms) { return {DialogAction::Kind::Wait, {}, {}, ms, {}}; }
DialogAction Inspect(std::function<void(QDialog&)> f) {
  return {DialogAction::Kind::Inspect, {}, {}, 0, std::move(f)};
}
DialogAction Keys(const QString& text) { return {DialogAction::Kind::Keys, {}, text, 0, {}}; }
// The key travels as an int in `value`, and TypeInto casts it back to Qt::Key.
DialogAction Key(Qt::Key key) { return {DialogAction::Kind::Key, {}, {}, key, {}}; }

namespace {

bool Offers(Buttons buttons, Answer a) {
  switch (buttons) {
    case Buttons::Ok: return a == Answer::Ok;
    case Buttons::YesNo:
    case Buttons::SaveAsDiscard: return a == Answer::Yes || a == Answer::No;
    case Buttons::YesNoCancel:
    case Buttons::RecoverDiscardCancel: return a == Answer::Yes || a == Answer::No || a == Answer::Cancel;
    case Buttons::OkCancel: return a == Answer::Ok || a == Answer::Cancel;
  }
  return false;
}

// The answer of a box whose question went unscripted: as if closed.
Answer Dismissed(Buttons buttons) {
  // Each answer returned here is one that Offers accepts for the same buttons, so the caller never
  // sees a choice its box lacks; a Yes/No box, having no Cancel, gives No.
  switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    // Discard here (a person's close is Save as): an unscripted question must
    // fail the test, not ask again for ever.
    case Buttons::SaveAsDiscard: return Answer::No;
    case Buttons::YesNoCancel:
    case Buttons::RecoverDiscardCancel:
    case Buttons::OkCancel: return Answer::Cancel;
  }
  return Answer::Ok;
}

// The body runs before the deadline is tested, so a wait of 0 ms still processes pending events
// once. A wait of -1 would make a deadline that never expires.
void ProcessEventsFor(int ms) {
  QDeadlineTimer deadline(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (!deadline.hasExpired());
}

}  // namespace

void ScriptedDesk::ChooseFile(const QString& path, int filterIndex) {
  files_.push_back(FileChoice{true, path, filterIndex});
}

// A default FileChoice is also what Next returns for an unscripted file dialog, but queued here it
// cancels without failing the test.
void ScriptedDesk::CancelFile() { files_.push_back(FileChoice{}); }

QStringList ScriptedDesk::messageTexts() const {
  QStringList out;
  for (const Shown& s : messages_) out << s.text;
  return out;
}

// Leftover answers fail nothing by themselves, so a test has to ask. Dialog steps that were
// skipped do not show here, because Exec takes a dialog's whole list off the queue before running
// it.
bool ScriptedDesk::ScriptUsedUp() const {
  return answers_.empty() && files_.empty() && colours_.empty() && fonts_.empty() &&
         prints_.empty() && dialogs_.empty();
}

// A scripted answer is used up even when it does not fit: Cancel queued for a Yes/No box is
// popped, fails the test and comes back as No, and the next question gets the next answer.
Answer ScriptedDesk::Message(QWidget*, const QString& text, const QString& title, Icon icon,
                             Buttons buttons) {
  Shown s{Shown::Kind::Message, text, title, icon, buttons, Answer::Ok, {}};
  if (buttons == Buttons::Ok) {
    // Nothing to decide: OK, and the script is kept for the next question.
  } else if (!answers_.empty()) {
    s.answer = answers_.front();
    answers_.pop_front();
    if (!Offers(buttons, s.answer)) {
      ADD_FAILURE() << "scripted answer not offered by the box \"" << text.toStdString() << "\"";
      s.answer = Dismissed(buttons);
    }
  } else {
    ADD_FAILURE() << "unscripted question box \"" << text.toStdString() << "\" (title \""
                  << title.toStdString() << "\")";
    s.answer = Dismissed(buttons);
  }
  // Recorded only now, so that the entry holds the answer really given, including one replaced by
  // Dismissed.
  shown_.push_back(s);
  messages_.push_back(s);
  return s.answer;
}

// The request is recorded before the queue is checked, so an unscripted one appears in the record
// too. The entry's answer stays Ok whatever is returned; it has meaning for messages only.
template <typename T>
T ScriptedDesk::Next(Shown::Kind kind, std::deque<T>& script, const char* what, T cancelled,
                     const FileRequest& request) {
  shown_.push_back(Shown{kind, {}, {}, Icon::None, Buttons::Ok, Answer::Ok, request});
  if (script.empty()) {
    ADD_FAILURE() << "unscripted " << what;
    return cancelled;
  }
  T answer = std::move(script.front());
  script.pop_front();
  return answer;
}

FileChoice ScriptedDesk::OpenFile(QWidget*, const FileRequest& request) {
  return Next(Shown::Kind::OpenFile, files_, "open-file dialog", FileChoice{}, request);
}

// Takes from the same queue as OpenFile, so choices for both kinds must be scripted in the order
// the dialogs appear.
FileChoice ScriptedDesk::SaveFile(QWidget*, const FileRequest& request) {
  return Next(Shown::Kind::SaveFile, files_, "save-file dialog", FileChoice{}, request);
}

std::optional<QColor> ScriptedDesk::ChooseColour(QWidget*, const QColor&, std::array<Rgb, 16>&) {
  return Next(Shown::Kind::Colour, colours_, "colour chooser", std::optional<QColor>());
}

std::optional<FontChoice> ScriptedDesk::ChooseFont(QWidget*, const QFont&, const QColor&) {
  return Next(Shown::Kind::Font, fonts_, "font chooser", std::optional<FontChoice>());
}

bool ScriptedDesk::Print(QWidget*, QPrinter&) {
  return Next(Shown::Kind::Print, prints_, "print dialog", false);
}

void ScriptedDesk::Help(QWidget*, const QString& document) {
  shown_.push_back(Shown{Shown::Kind::Help, document, {}, Icon::None, Buttons::Ok, Answer::Ok, {}});
}

int ScriptedDesk::Exec(QDialog& dialog) {
  shown_.push_back(Shown{Shown::Kind::Dialog, dialog.objectName(), dialog.windowTitle(), Icon::None,
                         Buttons::Ok, Answer::Ok, {}});
  if (dialogs_.empty()) {
    ADD_FAILURE() << "unscripted dialog \"" << dialog.windowTitle().toStdString() << "\"";
    return QDialog::Rejected;
  }
  // Taken out of the queue before any step runs: a step may open a second dialog, whose nested
  // Exec then finds its own script at the front.
  std::vector<DialogAction> actions = std::move(dialogs_.front());
  dialogs_.pop_front();

  // show() does not reset the result as QDialog::exec() does, so a dialog used twice would
  // otherwise start with its earlier result.
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  QCoreApplication::processEvents();
  for (const DialogAction& a : actions) {
    // Checked before each step, so a last Click that closes the dialog is fine, while any step
    // after it fails the test.
    if (!dialog.isVisible()) {
      ADD_FAILURE() << "dialog \"" << dialog.windowTitle().toStdString()
                    << "\" closed before its script ended";
      break;
    }
    Run(dialog, a);
  }
  if (dialog.isVisible()) {
    ADD_FAILURE() << "dialog \"" << dialog.windowTitle().toStdString()
                  << "\" still open when its script ended";
    dialog.done(QDialog::Rejected);
  }
  return dialog.result();
}

void ScriptedDesk::TypeInto(QDialog& dialog, const DialogAction& a) {
  // Keys go to the window rather than to a widget, so Qt's own focus handling picks the receiver;
  // this needs a native window that is active.
  QWindow* window = dialog.windowHandle();
  if (window == nullptr || !QTest::qWaitForWindowActive(window, 2000)) {
    ADD_FAILURE() << "dialog \"" << dialog.windowTitle().toStdString()
                  << "\" never became the active window";
    return;
  }
  if (a.kind == DialogAction::Kind::Key) {
    QTest::keyClick(window, static_cast<Qt::Key>(a.value));
  } else {
    for (QChar c : a.text) {
      // Keys beyond ASCII carry their character as text, as a keyboard
      // layout that has them delivers it.
      const Qt::Key key = c.unicode() < 0x80 ? QTest::asciiToKey(static_cast<char>(c.unicode()))
                                             : Qt::Key_unknown;
      // 'a' and 'A' both map to Qt::Key_A and no modifier is sent, so only the text argument
      // carries the case.
      QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
  }
  QCoreApplication::processEvents();
}

void ScriptedDesk::Run(QDialog& dialog, const DialogAction& a) {
  using K = DialogAction::Kind;
  if (a.kind == K::Wait) {
    ProcessEventsFor(a.value);
    return;
  }
  if (a.kind == K::Inspect) {
    a.inspect(dialog);
    return;
  }
  if (a.kind == K::Keys || a.kind == K::Key) {
    TypeInto(dialog, a);
    return;
  }
  // Only SetText, SelectItem, Check and Click get this far. The other kinds carry no id and must
  // return above, before the optional is dereferenced.
  QWidget* w = Control(dialog, *a.id);
  const int id = a.id->value();
  if (w == nullptr) {
    ADD_FAILURE() << "dialog \"" << dialog.windowTitle().toStdString() << "\" has no control "
                  << id;
    return;
  }
  switch (a.kind) {
    case K::SetText:
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // setText alone does not emit textEdited, which handlers of typing
        // listen to; select-all and insert does, like the keyboard.
        e->selectAll();
        if (a.text.isEmpty()) e->del(); else e->insert(a.text);
      } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(a.text);
      } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(a.text);
      } else if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && c->isEditable()) {
        c->setEditText(a.text);
      } else {
        ADD_FAILURE() << "control " << id << " takes no text";
      }
      break;
    case K::SelectItem:
      if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (a.value < 0 || a.value >= c->count()) ADD_FAILURE() << "control " << id << " has no row " << a.value;
        c->setCurrentIndex(a.value);
        // setCurrentIndex never emits activated, which Qt keeps for a user's choice, and emits
        // nothing when the row is already current; handlers of activated need this.
        emit c->activated(a.value);
      } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (a.value < 0 || a.value >= l->count()) ADD_FAILURE() << "control " << id << " has no row " << a.value;
        l->setCurrentRow(a.value);
      } else {
        ADD_FAILURE() << "control " << id << " is no list";
      }
      break;
    case K::Check:
      if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->isCheckable()) {
        // Clicking a check box that is already checked would clear it.
        if (!b->isChecked()) b->click();
      } else {
        ADD_FAILURE() << "control " << id << " cannot be checked";
      }
      break;
    case K::Click:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // click() does nothing on a disabled button, so without this test the step would pass
        // unnoticed.
        if (!b->isEnabled()) ADD_FAILURE() << "button " << id << " is disabled";
        else b->click();
      } else {
        ADD_FAILURE() << "control " << id << " is no button";
      }
      break;
    case K::Wait:
    case K::Inspect:
    case K::Keys:
    case K::Key:
      break;
  }
  // Lets queued signals and deferred closes take effect before Exec looks at the dialog's
  // visibility again.
  QCoreApplication::processEvents();
}

}  // namespace kavro::test
