// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DEVICE_DETECT, caption "Detect devices": the serial ports the station
// looked at, a row each (port, USB id, board, device, and what the device
// told of itself or why it was not probed), and for each kind of device
// the port to use: the ports found of that kind, or the settings' port as
// it is. Each starts at the only port found of its kind, or at the one the
// settings name already. "Use these ports" hands the choice to `apply`,
// which writes it into the station's settings file; its refusal is shown
// and the dialog stays open.

#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "acquisition/FoundDevices.h"

class QComboBox;

namespace kavro {

class Desk;

class DeviceDetectDialog : public QDialog {
 public:
  // Kind ("potentiostat") -> path; a kind left as it is is not in it.
  using Choice = std::map<std::string, std::string>;
  using Apply = std::function<std::string(const Choice& chosen)>;

  // `current`: the settings file's ports by kind.
  DeviceDetectDialog(Desk& desk, const std::vector<FoundDevice>& devices,
                     const std::map<std::string, std::string>& current, Apply apply, QWidget* parent = nullptr);

  // What the combo boxes choose now.
  Choice Chosen() const;

  void accept() override;

 private:
  Desk& desk_;
  Apply apply_;
  QComboBox* potentiostat_ = nullptr;
  QComboBox* microbalance_ = nullptr;
};

}  // namespace kavro
