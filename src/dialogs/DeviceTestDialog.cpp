#include "dialogs/DeviceTestDialog.h"

#include <QLabel>
#include <QTimer>

#include "acquisition/Station.h"
#include "dialogs/DialogResources.h"
#include "ui/ControlIds.h"

namespace kavro {

namespace {

// The dialog's text buffer holds 20 characters.
constexpr std::size_t kIdentityLength = 20;

void ShowRow(QDialog& dialog, int identityId, const std::string& identity, bool ready) {
  Control<QLabel>(dialog, identityId)
      ->setText(QString::fromLatin1(identity.substr(0, std::min(identity.size(), kIdentityLength))));
  Control<QLabel>(dialog, identityId + 1)->setText(ready ? QStringLiteral("OK")
                                                         : QStringLiteral("not ready"));
}

}  // namespace

DeviceTestDialog::DeviceTestDialog(Station& station, QWidget* parent)
    : QDialog(parent), station_(station), timer_(new QTimer(this)) {
  BuildDialog(*this, DialogResource::DeviceTest);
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
  // Identify first, then IsReady, module by module in the rows' order.
  const std::string sampl = station_.sampl.Identify();
  ShowRow(*this, 101, sampl, station_.sampl.IsReady());
  const std::string vout = station_.vout.Identify();
  ShowRow(*this, 103, vout, station_.vout.IsReady());
  const std::string posta = station_.posta.Identify();
  ShowRow(*this, 105, posta, station_.posta.IsReady());
  const std::string clokk = station_.clokk.Identify();
  ShowRow(*this, 107, clokk, station_.clokk.IsReady());
  const std::string herza = station_.herza.Identify();
  ShowRow(*this, 109, herza, station_.herza.IsReady());
}

}  // namespace kavro
