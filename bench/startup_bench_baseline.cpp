// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the start-up: a plain Qt program showing a main window of
// the program's size with a menu bar of the same menus and items, a row of
// the six toolbar buttons and the strip of the same status frames and
// fields, and nothing of the program behind them. What any window with
// such a menu and widgets pays for Qt's start, fonts and text.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include "resources/MainMenu.h"
#include "startup_bench_shown.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  QMenu* menu = nullptr;
  for (const kavro::MenuEntry& e : kavro::MainMenu()) {
    if (e.command == kavro::kPopup) menu = window.menuBar()->addMenu(QString::fromLatin1(e.text));
    else if (e.command == kavro::kSeparator) menu->addSeparator();
    else menu->addAction(QString::fromLatin1(e.text));
  }
  auto* client = new QWidget(&window);
  window.setCentralWidget(client);
  for (const kavro::StripRect& r : kavro::StatusFrames()) {
    auto* f = new QFrame(client);
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setGeometry(r.x, r.y, r.w, r.h);
  }
  for (const kavro::StripRect& r : kavro::StatusFields()) (new QLabel(client))->setGeometry(r.x, r.y, r.w, r.h);
  for (const kavro::ToolbarButton& b : kavro::Toolbar())
    (new QPushButton(QString::fromLatin1(b.caption), client))->setGeometry(b.x, 22, 81, 25);
  window.resize(1210, 720);
  window.show();
  ReportFirstFrameAndExit(window);
}
