// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Desk that shows the real Qt boxes and dialogs.

#include <memory>

#include "ui/Desk.h"

class QFileDialog;

namespace kavro {

class HelpWindow;

// The file dialog as the desk sets it up from a request: filters, the
// selected filter, default extension (following the filter in a save
// dialog), overwrite question.
void PrepareFileDialog(QFileDialog& dialog, const FileRequest& request, bool save);
// 1-based index of the request's filter that the dialog reports as selected,
// 0 when none matches.
int FilterIndexOf(const FileRequest& request, const QString& selected);
// Widens a dialog that is narrower than its caption, so that the title bar
// shows the caption whole ("Cyclic voltammetry", a module's name).
void FitCaption(QDialog& dialog);

class QtDesk : public Desk {
 public:
  QtDesk();
  ~QtDesk() override;
  Answer Message(QWidget* owner, const QString& text, const QString& title, Icon icon,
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
  FileChoice RunFileDialog(QWidget* owner, const FileRequest& request, bool save);
  // One help window for the program's life, created on the first request.
  std::unique_ptr<HelpWindow> help_;
};

}  // namespace kavro
