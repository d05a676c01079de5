// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/MainMenu.h"

#include <Qt>

#include "resources/Command.h"

namespace kavro {

namespace {

// The items' texts; the window shows each item's keys beside it, from the
// accelerator table.
constexpr MenuEntry kMenu[] = {
    {kPopup, "&File"},
    {Command::New, "&New"},
    {Command::Open, "&Open"},
    {Command::Save, "&Save"},
    {Command::SaveAs, "Sa&ve as..."},
    {kSeparator, ""},
    {Command::AddOverlay, "Overla&y..."},
    {Command::ClearOverlays, "C&lear overlays"},
    {Command::ExportImage, "Export &image..."},
    {kSeparator, ""},
    {Command::PageSetup, "Page set&up"},
    {Command::Print, "&Print"},
    {kSeparator, ""},
    {Command::ConfigWrite, "&Config write"},
    {kSeparator, ""},
    {Command::Exit, "E&xit"},
    {kPopup, "&Work"},
    {Command::Run, "&Run"},
    {Command::Stop, "S&top"},
    {kSeparator, ""},
    {Command::MeasurementParameters, "&Measurement"},
    {Command::Description, "&Description"},
    {kSeparator, ""},
    {Command::SetBaseFrequency, "&Set base frequency"},
    {Command::Peaks, "P&eaks..."},
    {Command::ScanRateSeries, "S&can-rate series..."},
    {kPopup, "&Range"},
    {Command::PotentialRange, "&Potential"},
    {Command::CurrentRange, "&Current"},
    {Command::FrequencyRange, "&Frequency"},
    {kSeparator, ""},
    {Command::SweepSpeed, "&Sweep speed"},
    {Command::NumberOfCycles, "&Number of cycles"},
    {Command::PotentialStep, "Po&tential step"},
    {Command::BaseFrequency, "&Base frequency"},
    {Command::FrequencyDamping, "Frequency &damping"},
    {kSeparator, ""},
    {Command::FitToData, "F&it to data"},
    {Command::ResetView, "Reset &view"},
    {Command::FollowRun, "F&ollow the run"},
    {kPopup, "&View"},
    {Command::MassAgainstCharge, "&Mass against charge"},
    {Command::AgainstTime, "Against &time"},
    {kSeparator, ""},
    {Command::ShowLegend, "&Legend"},
    {kPopup, "&Options"},
    {Command::TwoElectrodes, "&2 electrodes"},
    {Command::ThreeElectrodes, "&3 electrodes"},
    {Command::FourElectrodes, "&4 electrodes"},
    {kSeparator, ""},
    {Command::MicrobalanceFrequency, "&Microbalance frequency"},
    {Command::ReferenceFrequency, "&Reference frequency"},
    {Command::DifferenceFrequency, "&Difference frequency"},
    {kSeparator, ""},
    {Command::TotalChargeAnalysis, "&Total charge analysis"},
    {Command::PeakChargeAnalysis, "&Peak charge analysis"},
    {Command::ResistanceAnalysis, "Re&sistance analysis"},
    {Command::MassPerElectronAnalysis, "M&ass per electron analysis"},
    {kPopup, "&Methods"},
    {Command::InsertMethod, "&Insert method"},
    {Command::DeleteMethod, "&Delete method"},
    {kSeparator, ""},
    {Command::LastMethod, "Item"},
    {kPopup, "&Setup"},
    {Command::SamplModule, "&SAMPL module"},
    {Command::HerzaModule, "&HERZA module"},
    {Command::GraphSetup, "&Graph setup"},
    {kSeparator, ""},
    {Command::PotentialCalibration, "&Potential calibration"},
    {Command::CurrentCalibration, "&Current calibration"},
    {kSeparator, ""},
    {Command::Crystal, "Cr&ystal..."},
    {kPopup, "&Help"},
    {Command::HelpIndex, "&Help index"},
    {Command::ModuleInfo, "&Module info"},
    {Command::About, "&About..."},
};

constexpr Accelerator kAccel[] = {
    {Qt::Key_R, Command::Run},
    {Qt::Key_M, Command::MeasurementParameters},
    {Qt::Key_D, Command::Description},
    {Qt::Key_F12, Command::SetBaseFrequency},
    {Qt::Key_X, Command::PotentialRange},
    {Qt::Key_P, Command::PotentialRange},
    {Qt::Key_Y, Command::CurrentRange},
    {Qt::Key_C, Command::CurrentRange},
    {Qt::Key_S, Command::FrequencyRange},
    {Qt::Key_N, Command::SweepSpeed},
    {Qt::Key_T, Command::NumberOfCycles},
    {Qt::Key_F1, Command::HelpIndex},
    {Qt::Key_F2, Command::Open},
    {Qt::Key_F3, Command::Save},
    {Qt::Key_F5, Command::Print},
    {Qt::Key_F, Command::FitToData},
    {Qt::Key_Home, Command::ResetView},
    // The keys other programs use for the same commands.
    {(Qt::CTRL | Qt::Key_O).toCombined(), Command::Open},
    {(Qt::CTRL | Qt::Key_S).toCombined(), Command::Save},
    {(Qt::CTRL | Qt::Key_P).toCombined(), Command::Print},
    {(Qt::CTRL | Qt::Key_Q).toCombined(), Command::Exit},
    // Escape alone ends one segment; with Shift, or Ctrl+Break, the run.
    {(Qt::SHIFT | Qt::Key_Escape).toCombined(), Command::Stop},
    {(Qt::CTRL | Qt::Key_Pause).toCombined(), Command::Stop},
};

constexpr ToolbarButton kToolbar[] = {
    {Command::Run, "&Run", 0},
    {Command::MeasurementParameters, "&Measur", 80},
    {Command::Description, "&Descr", 160},
    {Command::Open, "Open", 240},
    {Command::Save, "Save", 320},
    {Command::Print, "Print", 400},
    // Shown only while a run goes on.
    {Command::Stop, "Stop", 480},
};

constexpr StripRect kFrames[] = {
    {-1, -1, 92, 24},  {90, -1, 81, 24},  {170, -1, 81, 24}, {250, -1, 81, 24},
    {330, -1, 121, 24}, {450, -1, 41, 24}, {490, -1, 61, 24}, {550, -1, 660, 24},
};

constexpr StripRect kFields[] = {
    {10, 3, 75, 18},  {100, 3, 70, 18}, {180, 4, 70, 18}, {260, 4, 70, 18},
    {340, 4, 105, 18}, {460, 4, 30, 18}, {500, 4, 40, 18}, {560, 4, 300, 18},
};

}  // namespace

std::span<const MenuEntry> MainMenu() { return kMenu; }
std::span<const Accelerator> MainAccelerators() { return kAccel; }
std::span<const ToolbarButton> Toolbar() { return kToolbar; }
std::span<const StripRect> StatusFrames() { return kFrames; }
std::span<const StripRect> StatusFields() { return kFields; }

}  // namespace kavro
