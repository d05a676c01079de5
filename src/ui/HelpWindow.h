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

// Where the help window's client area goes: `wanted` or less, centred over
// `owner`'s frame (the screen's centre without one), and with its window
// `frame` whole within the screen's `available` area.
QRect HelpPlace(const QRect& owner, const QRect& available, const QSize& wanted, const QMargins& frame);

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows `page` at its index (its top) and raises the window, over
  // `owner` where one is given, and always whole on its screen.
  void ShowIndex(const QUrl& page, QWidget* owner = nullptr);
  QTextBrowser* browser() const { return browser_; }

 private:
  void PlaceOnScreen(QWidget* owner);
  QTextBrowser* browser_;
};

}  // namespace kavro
