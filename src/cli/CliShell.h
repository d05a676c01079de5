// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's seams without a window, for the command line: a Shell whose
// menus and graph are not there, whose status fields are only remembered,
// and whose live trace is the run's progress on the terminal; and a Desk
// that writes every message box to standard error and answers the way that
// changes nothing (no dialogs can be shown).

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <atomic>
#include <functional>

#include "cli/CliTerminal.h"
#include "app/Shell.h"
#include "ui/Desk.h"
#include "resources/StatusField.h"

namespace kavro {

class CliShell : public Shell {
 public:
  explicit CliShell(CliTerminal& terminal);

  // The size of the coming run, for the progress (steps of the planned
  // total, the time left by the schedule).
  // frequencyIsChange: a base frequency is set, so the read-out is a change.
  void SetPlan(uint64_t plannedSteps, long double timePerPoint, bool frequencyIsChange);
  // Whether a run got as far as its sweep (BeginLiveTrace was called).
  bool runStarted() const { return runStarted_; }

  void SetStatus(int field, const QString& text) override { status_[field] = text; }
  QString Status(int field) const override { return status_.value(field); }
  void SetCaption(const QString&) override {}
  void CheckMenuItem(Command, bool) override {}
  bool IsMenuItemChecked(Command) const override { return false; }
  bool HasMenuItem(Command) const override { return false; }
  void InsertMenuItemBefore(Command, Command, const QString&) override {}
  void DeleteMenuItem(Command) override {}
  void SetMenuItemText(Command, const QString&) override {}
  QString MenuItemText(Command) const override { return {}; }
  void RepaintGraph() override {}
  void CreateTracePen() override {}
  // Frames at most ten times a second: the window's read-outs, then the
  // progress drawn from them.
  void BeginLiveTrace(std::function<void()> onFrame) override;
  void EndLiveTrace() override;
  void SetWaitCursor(bool) override {}
  void PerformCommand(Command) override {}
  QWidget* Window() override { return nullptr; }
  void LockCommands(bool) override {}
  // No key to press: Ctrl-C stops a run through the termination signal.
  const std::atomic<uint64_t>& EscapePresses() const override { return escape_; }
  // A line of its own between the progress lines.
  void Warn(const QString& brief, const QString& text) override {
    SetStatus(Id(StatusField::Analysis), brief);
    terminal_.Message(text.toStdString());
  }
  bool WarnsInFull() const override { return true; }
  void ShowTimeLeft(double seconds) override { timeLeft_ = seconds; }
  void Announce(const QString& brief, const QString& text) override {
    SetStatus(Id(StatusField::Analysis), brief);
    terminal_.Message(text.toStdString());
  }

  static constexpr int kFrameIntervalMs = 100;

 private:
  void Frame(bool final);

  CliTerminal& terminal_;
  QHash<int, QString> status_;
  std::atomic<uint64_t> escape_{0};
  std::function<void()> onFrame_;
  QTimer frames_;
  QElapsedTimer clock_;
  uint64_t planned_ = 0;
  long double timePerPoint_ = 0;
  double timeLeft_ = -1;  // the run's own estimate; below 0: none yet
  bool frequencyIsChange_ = true;
  bool runStarted_ = false;
};

class CliDesk : public Desk {
 public:
  explicit CliDesk(CliTerminal& terminal) : terminal_(terminal) {}

  // Writes the text; a question is answered Cancel, anything else Ok.
  Answer Message(QWidget* owner, const QString& text, const QString& title, Icon icon,
                 Buttons buttons) override;
  FileChoice OpenFile(QWidget*, const FileRequest&) override { return {}; }
  FileChoice SaveFile(QWidget*, const FileRequest&) override { return {}; }
  std::optional<QColor> ChooseColour(QWidget*, const QColor&, std::array<Rgb, 16>&) override {
    return std::nullopt;
  }
  std::optional<FontChoice> ChooseFont(QWidget*, const QFont&, const QColor&) override {
    return std::nullopt;
  }
  int Exec(QDialog& dialog) override;
  bool Print(QWidget*, QPrinter&) override { return false; }
  void Help(QWidget*, const QString&) override {}

  // Message boxes shown so far: a step that reports its failure only
  // through the desk is known to have failed by this count.
  int messagesShown() const { return messages_; }

 private:
  CliTerminal& terminal_;
  int messages_ = 0;
};

}  // namespace kavro
