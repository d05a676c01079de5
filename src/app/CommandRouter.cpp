// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Commands.h"

#include <QWidget>

namespace kavro {

bool Dispatch(Context& c, Command command) {
  switch (command) {
    case Command::New: NewMeasurement(c); return true;
    case Command::Open: OpenMeasurement(c); return true;
    case Command::Save: SaveCommand(c); return true;
    case Command::SaveAs: SaveAs(c); return true;
    case Command::PageSetup: EditPageSetup(c); return true;
    case Command::Print: PrintReport(c); return true;
    case Command::ConfigWrite: WriteSettings(c); return true;
    case Command::AddOverlay: AddOverlay(c); return true;
    case Command::ClearOverlays: ClearOverlays(c); return true;
    case Command::ExportImage: ExportGraphImage(c); return true;
    case Command::Exit: c.shell.Window()->close(); return true;  // the close sequence asks QuerySave
    case Command::Run: Run(c); return true;
    case Command::MeasurementParameters: EditMeasurementParameters(c); return true;
    case Command::Description: EditDescription(c); return true;
    case Command::SetBaseFrequency: SetBaseFrequency(c); return true;
    case Command::Peaks: ShowPeaks(c); return true;
    case Command::ScanRateSeries: ScanRateSeries(c); return true;
    case Command::Stop: c.shell.StopRun(); return true;
    case Command::InsertMethod: InsertMethod(c); return true;
    case Command::DeleteMethod: DeleteMethod(c); return true;
    case Command::SamplModule: ChooseCurrentInput(c); return true;
    case Command::HerzaModule: EditFrequencyInputs(c); return true;
    case Command::GraphSetup: GraphSetup(c); return true;
    case Command::FitToData: c.shell.FitGraphToData(); return true;
    case Command::ResetView: c.shell.ResetGraphView(); return true;
    case Command::FollowRun: ToggleFollowRun(c); return true;
    case Command::ShowLegend: ToggleLegend(c); return true;
    case Command::MassAgainstCharge:
    case Command::AgainstTime: c.shell.ShowPlotWindow(command); return true;
    case Command::PotentialCalibration: PotentialCalibration(c); return true;
    case Command::CurrentCalibration: CurrentCalibration(c); return true;
    case Command::SimulatedStation: SimulatedStationSettings(c); return true;
    case Command::DetectDevices: DetectDevices(c); return true;
    case Command::Crystal: EditCrystalSettings(c); return true;
    case Command::HelpIndex: HelpIndex(c); return true;
    case Command::ModuleInfo: ModuleInfo(c); return true;
    case Command::About: About(c); return true;
    default: break;
  }
  if (InGroup(command, Command::PotentialRange, Command::FrequencyDamping)) {
    RangeDialog(c, command);
    return true;
  }
  if (InGroup(command, Command::TwoElectrodes, Command::MassPerElectronAnalysis)) {
    OptionCommand(c, command);
    return true;
  }
  if (InGroup(command, Command::FirstMethod, Command::LastMethod)) {
    MethodCommand(c, command);
    return true;
  }
  return false;
}

}  // namespace kavro
