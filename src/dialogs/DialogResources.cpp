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

namespace {

// The generated classes only hold pointers to widgets the dialog owns, so
// they can go once the controls are made.
template <typename Form>
void SetUp(QDialog& dialog) {
  Form form;
  form.setupUi(&dialog);
}

}  // namespace

void BuildDialog(QDialog& dialog, DialogResource resource) {
  switch (resource) {
    case DialogResource::MeasParam: SetUp<Ui::MeasParamDialog>(dialog); break;
    case DialogResource::Potentials: SetUp<Ui::PotentialsDialog>(dialog); break;
    case DialogResource::CurrentAxis: SetUp<Ui::CurrentAxisDialog>(dialog); break;
    case DialogResource::FrequencyAxis: SetUp<Ui::FrequencyAxisDialog>(dialog); break;
    case DialogResource::SweepSpeed: SetUp<Ui::SweepSpeedDialog>(dialog); break;
    case DialogResource::CycleNumber: SetUp<Ui::CycleNumberDialog>(dialog); break;
    case DialogResource::PotentialStep: SetUp<Ui::PotentialStepDialog>(dialog); break;
    case DialogResource::Frequency: SetUp<Ui::FrequencyDialog>(dialog); break;
    case DialogResource::Damping: SetUp<Ui::DampingDialog>(dialog); break;
    case DialogResource::SamplInput: SetUp<Ui::SamplInputDialog>(dialog); break;
    case DialogResource::HerzaInputs: SetUp<Ui::HerzaInputsDialog>(dialog); break;
    case DialogResource::MethodInsert: SetUp<Ui::MethodInsertDialog>(dialog); break;
    case DialogResource::MethodDelete: SetUp<Ui::MethodDeleteDialog>(dialog); break;
    case DialogResource::DeviceTest: SetUp<Ui::DeviceTestDialog>(dialog); break;
  }
  // accept() and reject() are virtual: a dialog that checks its input in
  // accept() keeps itself open on a refusal.
  if (auto* ok = Control<QPushButton>(dialog, 1))
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  if (auto* cancel = Control<QPushButton>(dialog, 2))
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace kavro
