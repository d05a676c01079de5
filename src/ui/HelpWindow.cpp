// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HelpWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <algorithm>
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

QRect HelpPlace(const QRect& owner, const QRect& available, const QSize& wanted, const QMargins& frame) {
  // The frame goes round the client area: the client must leave room for it.
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  const QSize size(std::clamp(wanted.width(), 1, std::max(1, room.width())),
                   std::clamp(wanted.height(), 1, std::max(1, room.height())));
  QPoint topLeft = owner.isValid() ? owner.center() - QPoint(size.width() / 2, size.height() / 2)
                                   : available.center() - QPoint(size.width() / 2, size.height() / 2);
  const int left = available.left() + frame.left(), top = available.top() + frame.top();
  const int right = available.right() - frame.right() - size.width() + 1;
  const int bottom = available.bottom() - frame.bottom() - size.height() + 1;
  topLeft.setX(std::clamp(topLeft.x(), left, std::max(left, right)));
  topLeft.setY(std::clamp(topLeft.y(), top, std::max(top, bottom)));
  return QRect(topLeft, size);
}

QUrl HelpDocument(const QString& name) {
  // A linear search that ignores case, so "kavro.hlp" also finds qrc:/help/kavro.html.
  for (const HelpName& d : kDocuments)
    if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return QUrl(QLatin1String(d.page));
  // QtDesk::Help tests for this empty URL and shows a warning instead of opening the window.
  return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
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
  // Escape closes it, as it does a dialog.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QWidget::close);
}

void HelpWindow::ShowIndex(const QUrl& page, QWidget* owner) {
  browser_->setSource(page);
  browser_->scrollToAnchor(QStringLiteral("index"));
  PlaceOnScreen(owner);
  show();
  raise();
  activateWindow();
}

void HelpWindow::PlaceOnScreen(QWidget* owner) {
  const QScreen* where = owner ? owner->screen() : nullptr;
  if (!where) where = QGuiApplication::primaryScreen();
  if (!where) return;
  // A window manager's frame is known only once the window is shown (and
  // some never tell): leave room for a usual one until then.
  const QMargins known(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(),
                       frameGeometry().bottom() - geometry().bottom());
  const QMargins frame = isVisible() ? known : QMargins(4, 30, 4, 4);
  const QRect place = HelpPlace(owner ? owner->frameGeometry() : QRect(), where->availableGeometry(),
                                QSize(640, 560), frame);
  resize(place.size());
  move(place.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace kavro
