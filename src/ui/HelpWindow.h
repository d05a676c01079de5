// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's help: HTML documents compiled into the program, shown in a
// window of their own. The program asks for its documents by the names it
// has always used ("KAVRO.HLP", "POSTACAL.HLP"); HelpDocument maps each
// name to its page.

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace kavro {

// The page of a help name (case does not matter); empty for an unknown one.
QUrl HelpDocument(const QString& name);

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows `page` at its index (its top) and raises the window.
  void ShowIndex(const QUrl& page);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace kavro
