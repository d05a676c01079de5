// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialog resources of the parameter, method, module-input and
// module-test dialogs, built from their .ui files. Every numbered control
// carries its resource id as object name "id<N>" (named in
// ui/ControlIds.h); the dialog's object name is the resource name (MEAS_PARAM, DAMPING, ...).

class QDialog;

namespace kavro {

enum class DialogResource {
  MeasParam,      // MEAS_PARAM
  Potentials,     // POTENTIALS
  CurrentAxis,    // CURRENT_AXIS
  FrequencyAxis,  // FREQUENCY_AXIS
  SweepSpeed,     // SWEEP_SPEED
  CycleNumber,    // CYCLE_NUMBER
  PotentialStep,  // POTENTIAL_STEP
  Frequency,      // FREQUENCY
  Damping,        // DAMPING
  SamplInput,     // SAMPL_INPUT
  HerzaInputs,    // HERZA_INPUTS
  MethodInsert,   // METHOD_INSERT
  MethodDelete,   // METHOD_DELETE
  DeviceTest,     // DEVICE_TEST
};

// Creates the controls, layouts, caption and tab order of `resource` on
// `dialog`, and wires OK to accept and Cancel to reject.
void BuildDialog(QDialog& dialog, DialogResource resource);

// Creates the controls of the generated form `Form` (a .ui file's) on
// `dialog`. The generated classes only hold pointers to widgets the dialog
// owns, so they can go once the controls are made; code finds the controls
// by their names (Control).
template <typename Form>
void SetUpForm(QDialog& dialog) {
  Form form;
  form.setupUi(&dialog);
}

}  // namespace kavro
