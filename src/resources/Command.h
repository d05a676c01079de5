// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menu commands by name. The numbers are the program's identifiers of
// its menu items, accelerators and toolbar buttons (the window's menu
// resource numbers them so), and stay its values.

namespace kavro {

enum class Command : int {
  // File
  New = 101,
  Open = 102,
  Save = 103,
  SaveAs = 104,
  PageSetup = 105,
  Print = 106,
  ConfigWrite = 107,
  Exit = 108,
  AddOverlay = 109,
  ClearOverlays = 110,
  ExportImage = 111,
  // Work
  Run = 201,
  MeasurementParameters = 202,
  Description = 203,
  SetBaseFrequency = 204,
  Peaks = 205,
  Stop = 206,
  ScanRateSeries = 207,
  // Range
  PotentialRange = 301,
  CurrentRange = 302,
  FrequencyRange = 303,
  SweepSpeed = 304,
  NumberOfCycles = 305,
  PotentialStep = 306,
  BaseFrequency = 307,
  FrequencyDamping = 308,
  FitToData = 310,
  ResetView = 311,
  FollowRun = 312,
  // Options
  TwoElectrodes = 401,
  ThreeElectrodes = 402,
  FourElectrodes = 403,
  MicrobalanceFrequency = 404,
  ReferenceFrequency = 405,
  DifferenceFrequency = 406,
  TotalChargeAnalysis = 407,
  PeakChargeAnalysis = 408,
  ResistanceAnalysis = 409,
  MassPerElectronAnalysis = 410,
  // View
  MassAgainstCharge = 801,
  AgainstTime = 802,
  ShowLegend = 803,
  // Methods: the methods themselves are the items FirstMethod..LastMethod.
  InsertMethod = 501,
  DeleteMethod = 502,
  FirstMethod = 510,
  LastMethod = 519,
  // Setup
  SamplModule = 601,
  HerzaModule = 602,
  GraphSetup = 603,
  PotentialCalibration = 604,
  CurrentCalibration = 605,
  SimulatedStation = 606,
  Crystal = 607,
  DetectDevices = 608,
  // Help
  HelpIndex = 701,
  ModuleInfo = 702,
  About = 703,
};

// The command's number, as the menu, the accelerators and the toolbar
// carry it.
constexpr int Id(Command command) { return static_cast<int>(command); }

// Whether `command` is one of first..last, a group of the menu.
constexpr bool InGroup(Command command, Command first, Command last) {
  return Id(first) <= Id(command) && Id(command) <= Id(last);
}

// The electrode item of a count of electrodes: 2 is TwoElectrodes, 4
// FourElectrodes (a count outside 2..4 names no item).
constexpr Command ElectrodeItem(int electrodes) {
  return Command(Id(Command::TwoElectrodes) - 2 + electrodes);
}
constexpr int ElectrodeCount(Command item) { return Id(item) - Id(Command::TwoElectrodes) + 2; }

// The menu item of slot k of the methods table: slot 0 is the bottom item
// LastMethod, slot 9 the top item FirstMethod.
constexpr Command MethodItem(int slot) { return Command(Id(Command::LastMethod) - slot); }
constexpr int MethodSlot(Command item) { return Id(Command::LastMethod) - Id(item); }

}  // namespace kavro
