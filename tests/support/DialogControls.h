// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls of a dialog in id order, for tests that go through all of
// them, and what a user reads beside a control.

#include <QGroupBox>
#include <QLabel>
#include <vector>

#include "ui/ControlIds.h"

namespace kavro::test {

// The text of the label whose buddy is control `id`, after the title of
// the group box it stands in ("Current / min"); empty when no label names
// the control. A name given another control's number shows here.
inline QString LabelOf(const QWidget& dialog, ControlId id) {
  const QWidget* control = Control(dialog, id);
  if (control == nullptr) return {};
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->buddy() != control) continue;
    for (const QWidget* w = label->parentWidget(); w != nullptr && w != &dialog; w = w->parentWidget())
      if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title() + " / " + label->text();
    return label->text();
  }
  return {};
}

// MEAS_PARAM's fifteen edits.
inline const std::vector<ControlId> kMeasParamEdits = {
    MeasParamControl::BeginPotential, MeasParamControl::MinPotential, MeasParamControl::MaxPotential,
    MeasParamControl::EndPotential,   MeasParamControl::PotentialUnit, MeasParamControl::CurrentMin,
    MeasParamControl::CurrentMax,     MeasParamControl::SweepSpeed,    MeasParamControl::Cycles,
    MeasParamControl::PotentialStep,  MeasParamControl::Electrodes,    MeasParamControl::FrequencyMin,
    MeasParamControl::FrequencyMax,   MeasParamControl::BaseFrequency, MeasParamControl::Damping};

// DEVICE_TEST's rows: per module its identification text, then its status.
inline const std::vector<ControlId> kDeviceTestRows = {
    DeviceTestControl::SamplIdentity, DeviceTestControl::SamplStatus,
    DeviceTestControl::VoutIdentity,  DeviceTestControl::VoutStatus,
    DeviceTestControl::PostaIdentity, DeviceTestControl::PostaStatus,
    DeviceTestControl::TimerIdentity, DeviceTestControl::TimerStatus,
    DeviceTestControl::HerzaIdentity, DeviceTestControl::HerzaStatus};

// DEVICE_TEST's status texts alone.
inline const std::vector<ControlId> kDeviceTestStatuses = {
    DeviceTestControl::SamplStatus, DeviceTestControl::VoutStatus, DeviceTestControl::PostaStatus,
    DeviceTestControl::TimerStatus, DeviceTestControl::HerzaStatus};

}  // namespace kavro::test
