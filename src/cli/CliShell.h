// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print job's desk without a window, for the report page written as a
// PDF file: every message box is written to standard error and answered
// the way that changes nothing (no dialogs can be shown).

#include "cli/CliTerminal.h"
#include "ui/Desk.h"

namespace kavro {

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

 private:
  CliTerminal& terminal_;
};

}  // namespace kavro
