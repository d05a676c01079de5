// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/MainMenu.h"

#include <Qt>

#include "resources/Command.h"

namespace kavro {

namespace {

// Texts exactly as the resource has them, blanks before the key names
// included.
constexpr MenuEntry kMenu[] = {
    {kPopup, "&File"},
    {Id(Command::New), "&New"},
    {Id(Command::Open), "&Open            F2"},
    {Id(Command::Save), "&Save            F3"},
    {Id(Command::SaveAs), "Sa&ve as..."},
    {kSeparator, ""},
    {Id(Command::PageSetup), "Page set&up"},
    {Id(Command::Print), "&Print             F5"},
    {kSeparator, ""},
    {Id(Command::ConfigWrite), "&Config write"},
    {kSeparator, ""},
    {Id(Command::Exit), "E&xit"},
    {kPopup, "&Work"},
    {Id(Command::Run), "&Run"},
    {kSeparator, ""},
    {Id(Command::MeasurementParameters), "&Measurement"},
    {Id(Command::Description), "&Description"},
    {kSeparator, ""},
    {Id(Command::SetBaseFrequency), "&Set base frequency  F12"},
    {Id(Command::Peaks), "P&eaks..."},
    {kPopup, "&Range"},
    {Id(Command::PotentialRange), "&Potential"},
    {Id(Command::CurrentRange), "&Current"},
    {Id(Command::FrequencyRange), "&Frequency"},
    {kSeparator, ""},
    {Id(Command::SweepSpeed), "&Sweep speed"},
    {Id(Command::NumberOfCycles), "&Number of cycles"},
    {Id(Command::PotentialStep), "Po&tential step"},
    {Id(Command::BaseFrequency), "&Base frequency"},
    {Id(Command::FrequencyDamping), "Frequency &damping"},
    {kPopup, "&Options"},
    {Id(Command::TwoElectrodes), "&2 electrodes"},
    {Id(Command::ThreeElectrodes), "&3 electrodes"},
    {Id(Command::FourElectrodes), "&4 electrodes"},
    {kSeparator, ""},
    {Id(Command::MicrobalanceFrequency), "&Microbalance frequency"},
    {Id(Command::ReferenceFrequency), "&Reference frequency"},
    {Id(Command::DifferenceFrequency), "&Difference frequency"},
    {kSeparator, ""},
    {Id(Command::TotalChargeAnalysis), "&Total charge analysis"},
    {Id(Command::PeakChargeAnalysis), "&Peak charge analysis"},
    {Id(Command::ResistanceAnalysis), "Re&sistance analysis"},
    {Id(Command::MassPerElectronAnalysis), "M&ass per electron analysis"},
    {kPopup, "&Methods"},
    {Id(Command::InsertMethod), "&Insert method"},
    {Id(Command::DeleteMethod), "&Delete method"},
    {kSeparator, ""},
    {Id(Command::LastMethod), "Item"},
    {kPopup, "&Setup"},
    {Id(Command::SamplModule), "&SAMPL module"},
    {Id(Command::HerzaModule), "&HERZA module"},
    {Id(Command::GraphSetup), "&Graph setup"},
    {kSeparator, ""},
    {Id(Command::PotentialCalibration), "&Potential calibration"},
    {Id(Command::CurrentCalibration), "&Current calibration"},
    {kSeparator, ""},
    {Id(Command::Crystal), "Cr&ystal..."},
    {kPopup, "&Help"},
    {Id(Command::HelpIndex), "&Help index      F1"},
    {Id(Command::ModuleInfo), "&Module info"},
    {Id(Command::About), "&About..."},
};

constexpr Accelerator kAccel[] = {
    {Qt::Key_R, Id(Command::Run)},
    {Qt::Key_M, Id(Command::MeasurementParameters)},
    {Qt::Key_D, Id(Command::Description)},
    {Qt::Key_F12, Id(Command::SetBaseFrequency)},
    {Qt::Key_X, Id(Command::PotentialRange)},
    {Qt::Key_P, Id(Command::PotentialRange)},
    {Qt::Key_Y, Id(Command::CurrentRange)},
    {Qt::Key_C, Id(Command::CurrentRange)},
    {Qt::Key_S, Id(Command::FrequencyRange)},
    {Qt::Key_N, Id(Command::SweepSpeed)},
    {Qt::Key_T, Id(Command::NumberOfCycles)},
    {Qt::Key_F1, Id(Command::HelpIndex)},
    {Qt::Key_F2, Id(Command::Open)},
    {Qt::Key_F3, Id(Command::Save)},
    {Qt::Key_F5, Id(Command::Print)},
};

constexpr ToolbarButton kToolbar[] = {
    {Id(Command::Run), "&Run", 0},
    {Id(Command::MeasurementParameters), "&Measur", 80},
    {Id(Command::Description), "&Descr", 160},
    {Id(Command::Open), "Open", 240},
    {Id(Command::Save), "Save", 320},
    {Id(Command::Print), "Print", 400},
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
