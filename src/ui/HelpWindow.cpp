// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HelpWindow.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "resources/Resources.h"

namespace kavro {

namespace {

struct HelpName {
  const char* name;
  const char* page;
};

constexpr HelpName kDocuments[] = {
    {"KAVRO.HLP", "qrc:/help/kavro.html"},
    {"POSTACAL.HLP", "qrc:/help/postacal.html"},
};

}  // namespace

QUrl HelpDocument(const QString& name) {
  // A linear search that ignores case, so "kavro.hlp" also finds qrc:/help/kavro.html.
  for (const HelpName& d : kDocuments)
    if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return QUrl(QLatin1String(d.page));
  // QtDesk::Help tests for this empty URL and shows a warning instead of opening the window.
  return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  // Must run before a qrc: page is loaded, or the page would not be found.
  InitResources();
  setObjectName(QStringLiteral("help"));
  setWindowTitle(QStringLiteral("Kavro help"));
  // An open help window does not keep the program running once the main
  // window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(false);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(browser_);
  resize(640, 560);
}

void HelpWindow::ShowIndex(const QUrl& page) {
  // The page is loaded first because the anchor is looked up in the current document.
  browser_->setSource(page);
  browser_->scrollToAnchor(QStringLiteral("index"));
  show();
  // show() alone would leave an already open window behind others.
  raise();
  activateWindow();
}

}  // namespace kavro
