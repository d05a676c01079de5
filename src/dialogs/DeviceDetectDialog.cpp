// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DeviceDetectDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The ports found of `kind`, each by the path the settings would get, and
// last the settings' port kept as it is (item data empty); the choice
// starts at ChoosePort's.
QComboBox* PortChoice(const std::vector<FoundDevice>& devices, const std::string& kind,
                      const std::string& current, ControlId id) {
  auto* box = new QComboBox;
  box->setObjectName(ControlName(id));
  for (const FoundDevice& d : devices)
    if (d.found && d.device == kind) box->addItem(Q(d.SettingsPath()), Q(d.SettingsPath()));
  box->addItem(current.empty() ? QStringLiteral("(none, as now)") : Q(current + " (as now)"), QString());
  int count = 0;
  const std::string chosen = ChoosePort(devices, kind, current, count);
  const int at = chosen.empty() ? -1 : box->findData(Q(chosen));
  box->setCurrentIndex(at >= 0 ? at : box->count() - 1);
  return box;
}

}  // namespace

DeviceDetectDialog::DeviceDetectDialog(Desk& desk, const std::vector<FoundDevice>& devices,
                                       const std::map<std::string, std::string>& current, Apply apply,
                                       QWidget* parent)
    : QDialog(parent), desk_(desk), apply_(std::move(apply)) {
  setObjectName(QStringLiteral("DEVICE_DETECT"));
  setWindowTitle(QStringLiteral("Detect devices"));
  auto* list = new QTreeWidget;
  list->setObjectName(ControlName(DeviceDetectControl::List));
  list->setRootIsDecorated(false);
  list->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("USB id"), QStringLiteral("Board"),
                         QStringLiteral("Device"), QStringLiteral("Found")});
  for (const FoundDevice& d : devices)
    new QTreeWidgetItem(list, {Q(d.SettingsPath()), Q(d.usb), Q(d.board), Q(d.device), Q(d.Details())});
  if (devices.empty()) new QTreeWidgetItem(list, {QStringLiteral("No USB serial port found.")});
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list->setMinimumWidth(720);

  auto at = [&](const char* kind) {
    auto it = current.find(kind);
    return it == current.end() ? std::string() : it->second;
  };
  potentiostat_ = PortChoice(devices, "potentiostat", at("potentiostat"), DeviceDetectControl::Potentiostat);
  microbalance_ = PortChoice(devices, "microbalance", at("microbalance"), DeviceDetectControl::Microbalance);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Potentiostat:"), potentiostat_);
  form->addRow(QStringLiteral("&Microbalance:"), microbalance_);

  auto* buttons = new QDialogButtonBox;
  auto* ok = buttons->addButton(QStringLiteral("&Use these ports"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(ControlName(DialogButton::Ok));
  auto* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(ControlName(DialogButton::Cancel));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

DeviceDetectDialog::Choice DeviceDetectDialog::Chosen() const {
  Choice chosen;
  if (QString p = potentiostat_->currentData().toString(); !p.isEmpty()) chosen["potentiostat"] = p.toStdString();
  if (QString m = microbalance_->currentData().toString(); !m.isEmpty()) chosen["microbalance"] = m.toStdString();
  return chosen;
}

void DeviceDetectDialog::accept() {
  const Choice chosen = Chosen();
  if (!chosen.empty()) {
    if (const std::string refusal = apply_(chosen); !refusal.empty()) {
      desk_.Message(this, Q(refusal), windowTitle(), Icon::Exclamation, Buttons::Ok);
      return;
    }
  }
  QDialog::accept();
}

}  // namespace kavro
