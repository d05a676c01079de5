// A second reference: the window's own Qt widgets (menu bar with every
// item, status frames and fields, toolbar buttons) and nothing of the
// program behind them. It shows how much of the start-up is Qt's text and
// widget set-up that any window with a menu pays.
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
  ReportShownAndExit(window);
}
