// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DEVICE_TEST: the identification and readiness of the five modules,
// refreshed by a 400 ms timer while the dialog is open. It only reads from
// the libraries and claims nothing. The rows stay empty until the first
// tick. While a module has a holder whose program ended, Release clears
// those holders.

#include <QDialog>

class QPushButton;
class QTimer;

namespace kavro {

struct Station;

class DeviceTestDialog : public QDialog {
 public:
  static constexpr int kRefreshMilliseconds = 400;

  explicit DeviceTestDialog(Station& station, QWidget* parent = nullptr);

  // One refresh of the five rows; the timer calls it on every tick.
  void Refresh();
  const QTimer& timer() const { return *timer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Station& station_;
  QTimer* timer_;
  QPushButton* release_;
};

}  // namespace kavro
