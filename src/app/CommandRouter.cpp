#include "app/Commands.h"

#include <QWidget>

namespace kavro {

bool Dispatch(Context& c, int command) {
  switch (command) {
    case 101: NewMeasurement(c); return true;
    case 102: OpenMeasurement(c); return true;
    case 103: SaveCommand(c); return true;
    case 104: SaveAs(c); return true;
    case 105: EditPageSetup(c); return true;
    case 106: PrintReport(c); return true;
    case 107: WriteSettings(c); return true;
    case 108: c.shell.Window()->close(); return true;  // the close sequence asks QuerySave
    case 201: Run(c); return true;
    case 202: EditMeasurementParameters(c); return true;
    case 203: EditDescription(c); return true;
    case 204: SetBaseFrequency(c); return true;
    case 205: ShowPeaks(c); return true;
    case 501: InsertMethod(c); return true;
    case 502: DeleteMethod(c); return true;
    case 601: ChooseCurrentInput(c); return true;
    case 602: EditFrequencyInputs(c); return true;
    case 603: GraphSetup(c); return true;
    case 604: PotentialCalibration(c); return true;
    case 605: CurrentCalibration(c); return true;
    case 606: SimulatedStationSettings(c); return true;
    case 607: EditCrystalSettings(c); return true;
    case 701: HelpIndex(c); return true;
    case 702: ModuleInfo(c); return true;
    case 703: About(c); return true;
    default: break;
  }
  if (command >= 301 && command <= 308) { RangeDialog(c, command); return true; }
  if (command >= 401 && command <= 410) { OptionCommand(c, command); return true; }
  if (command >= 510 && command <= 519) { MethodCommand(c, command); return true; }
  return false;
}

}  // namespace kavro
