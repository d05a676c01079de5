// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DeviceTestDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "acquisition/Station.h"
#include "dialogs/DialogResources.h"
#include "ui/ControlIds.h"

namespace kavro {

namespace {

// The dialog's text buffer holds 20 characters.
constexpr std::size_t kIdentityLength = 20;

// The line of `stale` ("VOUT Kavro (process 4242)") of a module whose
// holder ended without releasing it; CLOKK1..CLOKK4 count for the timer.
QString StaleLine(const std::string& stale, const char* slot) {
  const std::string prefix(slot);
  for (std::size_t at = 0; at < stale.size();) {
    std::size_t end = stale.find('\n', at);
    if (end == std::string::npos) end = stale.size();
    if (stale.compare(at, prefix.size(), prefix) == 0)
      return QString::fromLatin1(stale.substr(at, end - at));
    at = end + 1;
  }
  return {};
}

void ShowRow(QDialog& dialog, DeviceTestControl identityText, DeviceTestControl statusText,
             const std::string& identity, bool ready, const QString& staleLine) {
  QLabel* label = Control<QLabel>(dialog, identityText);
  label->setText(QString::fromLatin1(identity.substr(0, std::min(identity.size(), kIdentityLength))));
  // A longer text (a real station's port and why it is not ready) is
  // there in full under the pointer.
  label->setToolTip(identity.size() > kIdentityLength ? QString::fromLatin1(identity) : QString());
  QLabel* status = Control<QLabel>(dialog, statusText);
  QString text = ready ? QStringLiteral("OK") : QStringLiteral("not ready");
  // A holder whose program has ended blocks every claim until cleared with
  // `kavro station --release`.
  if (!staleLine.isEmpty()) text += QStringLiteral(", stale holder");
  status->setText(text);
  status->setToolTip(staleLine.isEmpty() ? QString() : QStringLiteral("Held by an ended program: ") + staleLine);
  // The whole text is shown: the column grows to the longest, and the
  // dialog with it.
  const int needed = status->fontMetrics().horizontalAdvance(text) + 2 * status->margin() + 4;
  if (status->minimumWidth() < needed) status->setMinimumWidth(needed);
}

}  // namespace

DeviceTestDialog::DeviceTestDialog(Station& station, QWidget* parent)
    : QDialog(parent), station_(station), timer_(new QTimer(this)) {
  BuildDialog(*this, DialogResource::DeviceTest);
  // Clears the holders of ended programs, as `kavro station --release`;
  // shown while there are any.
  release_ = new QPushButton(QStringLiteral("&Release"), this);
  release_->setObjectName(QStringLiteral("releaseStale"));
  release_->setToolTip(QStringLiteral("Clear the holders of programs that ended without releasing the station"));
  release_->hide();
  if (auto* row = findChild<QHBoxLayout*>(QStringLiteral("buttonRow"))) row->insertWidget(1, release_);
  connect(release_, &QPushButton::clicked, this, [this] {
    std::string released;
    station_.services.StaleHolders(true, released);
    Refresh();
  });
  timer_->setInterval(kRefreshMilliseconds);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
}

void DeviceTestDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The timer runs while the dialog's window is shown: OK, Escape and the
  // close box all hide it.
  if (!timer_->isActive()) timer_->start();
}

void DeviceTestDialog::hideEvent(QHideEvent* event) {
  timer_->stop();
  QDialog::hideEvent(event);
}

void DeviceTestDialog::Refresh() {
  std::string stale;
  if (!station_.services.StaleHolders(false, stale)) stale.clear();
  // Identify first, then IsReady, module by module in the rows' order.
  using enum DeviceTestControl;
  const std::string sampl = station_.sampl.Identify();
  ShowRow(*this, SamplIdentity, SamplStatus, sampl, station_.sampl.IsReady(), StaleLine(stale, "SAMPL "));
  const std::string vout = station_.vout.Identify();
  ShowRow(*this, VoutIdentity, VoutStatus, vout, station_.vout.IsReady(), StaleLine(stale, "VOUT "));
  const std::string posta = station_.posta.Identify();
  ShowRow(*this, PostaIdentity, PostaStatus, posta, station_.posta.IsReady(), StaleLine(stale, "POSTA "));
  const std::string clokk = station_.clokk.Identify();
  ShowRow(*this, TimerIdentity, TimerStatus, clokk, station_.clokk.IsReady(), StaleLine(stale, "CLOKK"));
  const std::string herza = station_.herza.Identify();
  ShowRow(*this, HerzaIdentity, HerzaStatus, herza, station_.herza.IsReady(), StaleLine(stale, "HERZA "));
  release_->setVisible(!stale.empty());
  if (layout()) layout()->activate();
  resize(size().expandedTo(sizeHint()));
}

}  // namespace kavro
