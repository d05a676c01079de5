// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DialogResources.h"

#include <QDialog>
#include <QPushButton>

#include "ui/ControlIds.h"
#include "ui_CurrentAxisDialog.h"
#include "ui_CycleNumberDialog.h"
#include "ui_DampingDialog.h"
#include "ui_DeviceTestDialog.h"
#include "ui_FrequencyAxisDialog.h"
#include "ui_FrequencyDialog.h"
#include "ui_HerzaInputsDialog.h"
#include "ui_MeasParamDialog.h"
#include "ui_MethodDeleteDialog.h"
#include "ui_MethodInsertDialog.h"
#include "ui_PotentialStepDialog.h"
#include "ui_PotentialsDialog.h"
#include "ui_SamplInputDialog.h"
#include "ui_SweepSpeedDialog.h"

namespace kavro {

void BuildDialog(QDialog& dialog, DialogResource resource) {
  switch (resource) {
    case DialogResource::MeasParam: SetUpForm<Ui::MeasParamDialog>(dialog); break;
    case DialogResource::Potentials: SetUpForm<Ui::PotentialsDialog>(dialog); break;
    case DialogResource::CurrentAxis: SetUpForm<Ui::CurrentAxisDialog>(dialog); break;
    case DialogResource::FrequencyAxis: SetUpForm<Ui::FrequencyAxisDialog>(dialog); break;
    case DialogResource::SweepSpeed: SetUpForm<Ui::SweepSpeedDialog>(dialog); break;
    case DialogResource::CycleNumber: SetUpForm<Ui::CycleNumberDialog>(dialog); break;
    case DialogResource::PotentialStep: SetUpForm<Ui::PotentialStepDialog>(dialog); break;
    case DialogResource::Frequency: SetUpForm<Ui::FrequencyDialog>(dialog); break;
    case DialogResource::Damping: SetUpForm<Ui::DampingDialog>(dialog); break;
    case DialogResource::SamplInput: SetUpForm<Ui::SamplInputDialog>(dialog); break;
    case DialogResource::HerzaInputs: SetUpForm<Ui::HerzaInputsDialog>(dialog); break;
    case DialogResource::MethodInsert: SetUpForm<Ui::MethodInsertDialog>(dialog); break;
    case DialogResource::MethodDelete: SetUpForm<Ui::MethodDeleteDialog>(dialog); break;
    case DialogResource::DeviceTest: SetUpForm<Ui::DeviceTestDialog>(dialog); break;
  }
  // accept() and reject() are virtual: a dialog that checks its input in
  // accept() keeps itself open on a refusal.
  if (auto* ok = Control<QPushButton>(dialog, DialogButton::Ok))
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  if (auto* cancel = Control<QPushButton>(dialog, DialogButton::Cancel))
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace kavro
