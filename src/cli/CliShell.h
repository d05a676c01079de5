// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's seams without a window, for the commands the command line
// shares with the window (opening, saving, exporting, drawing, printing a
// measurement): a Shell whose menus, graph and live trace are not there and
// whose status fields are only remembered; and a Desk that writes every
// message box to standard error and answers the way that changes nothing
// (no dialogs can be shown). A run does not go through them: it is the run
// session's, shown by the terminal (CliRun.cpp).

#include <QHash>
#include <atomic>
#include <functional>

#include "cli/CliTerminal.h"
#include "app/Shell.h"
#include "ui/Desk.h"
#include "resources/StatusField.h"

namespace kavro {

class CliShell : public Shell {
 public:
  explicit CliShell(CliTerminal& terminal) : terminal_(terminal) {}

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
  void BeginLiveTrace(std::function<void()>) override {}
  void EndLiveTrace() override {}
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

 private:
  CliTerminal& terminal_;
  QHash<int, QString> status_;
  std::atomic<uint64_t> escape_{0};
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
