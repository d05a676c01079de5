// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbered controls of our dialogs, by name. Every control carries its
// resource id as object name "id<N>"; the numbers are the program's
// identifiers of the controls and stay their values. Each dialog has its
// own enum, named after its resource; OK and Cancel, numbered alike in
// every dialog, are named once (DialogButton). ControlName and Control
// take any of these enums and no bare number.

#include <QString>
#include <QWidget>
#include <type_traits>

namespace kavro {

// True for the enums below, the control ids of one dialog each.
template <typename E>
inline constexpr bool kIsControlEnum = false;

template <typename E>
concept ControlEnum = std::is_enum_v<E> && kIsControlEnum<E>;

// One control's id, of whichever dialog; made only from a named id.
class ControlId {
 public:
  template <ControlEnum E>
  constexpr ControlId(E id) : value_(static_cast<int>(id)) {}  // implicit: any dialog's name will do

  constexpr int value() const { return value_; }
  friend constexpr bool operator==(ControlId, ControlId) = default;

 private:
  int value_;
};

inline QString ControlName(ControlId id) { return QStringLiteral("id%1").arg(id.value()); }

template <typename T = QWidget>
T* Control(const QWidget& dialog, ControlId id) {
  return dialog.findChild<T*>(ControlName(id));
}

#define KAVRO_CONTROL_ENUM(E) \
  template <>                 \
  inline constexpr bool kIsControlEnum<E> = true

// The push buttons of every dialog that has them.
enum class DialogButton : int {
  Ok = 1,
  Cancel = 2,
};
KAVRO_CONTROL_ENUM(DialogButton);

// --- Parameter dialogs ---

// MEAS_PARAM, "Measurement parameters": fifteen edits, the transfer record
// in id order.
enum class MeasParamControl : int {
  BeginPotential = 101,  // group "Potential"
  MinPotential = 102,
  MaxPotential = 103,
  EndPotential = 104,
  PotentialUnit = 105,   // "mV" or "V"
  CurrentMin = 106,      // group "Current"
  CurrentMax = 107,
  SweepSpeed = 108,      // group "Measurement"
  Cycles = 109,
  PotentialStep = 110,   // millivolts
  Electrodes = 111,
  FrequencyMin = 112,    // group "Frequency"
  FrequencyMax = 113,
  BaseFrequency = 114,
  Damping = 115,         // percent
};
KAVRO_CONTROL_ENUM(MeasParamControl);

// POTENTIALS, "Potentials".
enum class PotentialsControl : int {
  Begin = 101,  // "start"
  Min = 102,
  Max = 103,
  End = 104,
  Unit = 105,   // "Units [mV/V]"
};
KAVRO_CONTROL_ENUM(PotentialsControl);

// CURRENT_AXIS, "Current axis".
enum class CurrentAxisControl : int {
  Min = 101,
  Max = 102,
};
KAVRO_CONTROL_ENUM(CurrentAxisControl);

// FREQUENCY_AXIS, "Frequency axis".
enum class FrequencyAxisControl : int {
  Min = 101,
  Max = 102,
};
KAVRO_CONTROL_ENUM(FrequencyAxisControl);

// SWEEP_SPEED, "Sweep speed".
enum class SweepSpeedControl : int {
  SweepSpeed = 101,
};
KAVRO_CONTROL_ENUM(SweepSpeedControl);

// CYCLE_NUMBER, "Cyclic voltammetry".
enum class CycleNumberControl : int {
  Cycles = 101,
};
KAVRO_CONTROL_ENUM(CycleNumberControl);

// POTENTIAL_STEP, "Potential step".
enum class PotentialStepControl : int {
  Step = 101,  // millivolts
};
KAVRO_CONTROL_ENUM(PotentialStepControl);

// FREQUENCY, "Frequency": the base frequency.
enum class FrequencyControl : int {
  BaseFrequency = 101,
};
KAVRO_CONTROL_ENUM(FrequencyControl);

// DAMPING, "Damping".
enum class DampingControl : int {
  Damping = 101,  // percent
};
KAVRO_CONTROL_ENUM(DampingControl);

// SAMPL_INPUT: the analog input of the current.
enum class SamplInputControl : int {
  Input = 101,  // drop-down list of the inputs
};
KAVRO_CONTROL_ENUM(SamplInputControl);

// HERZA_INPUTS: the frequency meter's inputs and range; the transfer
// record holds all six in id order.
enum class HerzaInputsControl : int {
  MicrobalanceInput = 101,
  ReferenceInput = 102,
  DifferenceInput = 103,
  InputNumbers = 104,  // static: "(first..last):" of the inputs
  MeterRange = 105,
  RangeNumbers = 106,  // static: "(first..last):" of the ranges
};
KAVRO_CONTROL_ENUM(HerzaInputsControl);

// DESCRIPTION, "Description".
enum class DescriptionControl : int {
  Description = 101,  // multi-line edit
};
KAVRO_CONTROL_ENUM(DescriptionControl);

// --- Methods ---

// METHOD_INSERT, "Insert method".
enum class MethodInsertControl : int {
  Name = 101,
};
KAVRO_CONTROL_ENUM(MethodInsertControl);

// METHOD_DELETE, "Delete method".
enum class MethodDeleteControl : int {
  Number = 101,  // the number shown in the Methods menu
};
KAVRO_CONTROL_ENUM(MethodDeleteControl);

// --- Modules and calibration ---

// DEVICE_TEST, "Testing of the modules": per module its identification
// text and its readiness, all static texts.
enum class DeviceTestControl : int {
  SamplIdentity = 101,
  SamplStatus = 102,
  VoutIdentity = 103,
  VoutStatus = 104,
  PostaIdentity = 105,
  PostaStatus = 106,
  TimerIdentity = 107,  // CLOKK
  TimerStatus = 108,
  HerzaIdentity = 109,
  HerzaStatus = 110,
};
KAVRO_CONTROL_ENUM(DeviceTestControl);

// CALIBR_POTENTIAL, "Potentiostat": the analog output's calibration.
enum class PotentialCalibrationControl : int {
  ZeroMode = 101,       // radio "Zero"
  RangeMode = 102,      // radio "Range"
  RealPotential = 103,  // millivolts read on the voltmeter
  PotentialRange = 104,
  Note = 105,           // static, the voltmeter's reading
  Heading = 106,
  Offset = 107,         // "Zero", volts
  Gain = 108,           // "Cal"
  Execute = 110,
  Help = 111,
};
KAVRO_CONTROL_ENUM(PotentialCalibrationControl);

// CALIBR_CURRENT, "Potentiostat": the current ranges' calibration.
enum class CurrentCalibrationControl : int {
  OnlyZeroing = 101,        // radio
  FullCalibration = 102,    // radio
  ReferenceResistor = 103,  // resistance with SI prefix
  CurrentRange = 104,
  Heading = 105,
  Offset = 106,             // "Zero", volts at the analog input
  Gain = 107,               // "Cal"
  Execute = 110,
  Help = 111,
};
KAVRO_CONTROL_ENUM(CurrentCalibrationControl);

// SIM_STATION, "Simulated station": the settings of the simulated cell,
// microbalance and station; each edit's label is "label<N>".
enum class StationSettingsControl : int {
  Model = 101,                    // list: redox, deposition, resistor, open
  Temperature = 102,
  ElectrodeArea = 103,
  DoubleLayer = 104,              // Cdl
  UncompensatedResistance = 105,  // Ru
  Resistor = 106,
  FormalPotential = 107,          // E0
  Electrons = 108,                // n
  RateConstant = 109,             // k0
  TransferCoefficient = 110,      // alpha
  DiffusionCoefficient = 111,     // D
  Concentration = 112,
  MolarMass = 113,
  CrystalFrequency = 114,         // f0
  ReferenceFrequency = 115,
  FrequencyNoise = 116,
  Drift = 117,
  CurrentNoise = 118,
  Clock = 119,                    // list: real, virtual
  Seed = 120,
};
KAVRO_CONTROL_ENUM(StationSettingsControl);

// --- Graph, EQCM and report ---

// GRAPH_SETUP, "Graph setup".
enum class GraphSetupControl : int {
  PartitionCount = 101,
  MarkType = 102,       // group box of the four mark styles
  MarkNone = 103,       // mark style 5
  MarkDots = 104,       // mark style 2
  MarkDashLine = 105,   // mark style 1
  MarkSolidLine = 106,  // mark style 0
  TraceColour = 107,    // "&Line"
  MarkColour = 108,
  BackgroundColour = 109,
  Colours = 110,        // group box of the colour buttons and the preview
  NumbersAtGridLines = 111,
};
KAVRO_CONTROL_ENUM(GraphSetupControl);

// CRYSTAL, "Crystal".
enum class CrystalControl : int {
  FundamentalFrequency = 101,
  ElectrodeArea = 102,
  Sensitivity = 103,  // empty: computed from the frequency
  ShowMass = 104,     // check box
  MassUpward = 105,   // check box: a mass gain drawn upward
  ReferenceElectrode = 106,  // the cell's reference electrode; empty: none named
};
KAVRO_CONTROL_ENUM(CrystalControl);

// DEVICE_DETECT, "Detect devices": the ports found and the two choices.
enum class DeviceDetectControl : int {
  List = 101,          // a row a port: port, USB id, board, device, what it told
  Potentiostat = 102,  // combo box: the potentiostat's port
  Microbalance = 103,  // combo box: the microbalance's port
};
KAVRO_CONTROL_ENUM(DeviceDetectControl);

// PEAKS, "Peaks".
enum class PeaksControl : int {
  Table = 101,
};
KAVRO_CONTROL_ENUM(PeaksControl);

// SCAN_RATE_SERIES, "Scan-rate series": the speeds, cycles and rest of the
// runs, the couple for the fits (area in cm2, D in cm2/s, concentration
// in mM, temperature in C), the folder and name stem of the files.
enum class ScanRateSeriesControl : int {
  Speeds = 101,
  CyclesPerSpeed = 102,
  AnalysedCycle = 103,
  Rest = 104,
  Electrons = 105,
  Area = 106,
  Diffusion = 107,
  Concentration = 108,
  Temperature = 109,
  Folder = 110,
  Stem = 111,
  Method = 112,  // the method's name, shown only
};
KAVRO_CONTROL_ENUM(ScanRateSeriesControl);

// SCAN_RATE_RESULTS, "Scan-rate series": the table, the plots, the results
// in words and their exports.
enum class ScanRateResultsControl : int {
  Table = 101,
  Plots = 102,
  Summary = 103,
  ExportTable = 104,
  ExportPlots = 105,
  PrintReport = 106,
};
KAVRO_CONTROL_ENUM(ScanRateResultsControl);

// PAGE_SETUP, "Page setup": lengths in centimetres.
enum class PageSetupControl : int {
  FrameWidth = 101,
  FrameHeight = 102,
  LeftMargin = 103,
  TopMargin = 104,
  SelectFont = 105,
  LineColour = 106,
};
KAVRO_CONTROL_ENUM(PageSetupControl);

// PIABORT, "Report printing": its Cancel has an id of its own.
enum class PrintAbortControl : int {
  Progress = 101,  // "Printing in progress..."
  Cancel = 102,
};
KAVRO_CONTROL_ENUM(PrintAbortControl);

// ABOUT, "About Kavro"; OK is DialogButton::Ok.
enum class AboutControl : int {
  Text = 100,
};
KAVRO_CONTROL_ENUM(AboutControl);

#undef KAVRO_CONTROL_ENUM

}  // namespace kavro
