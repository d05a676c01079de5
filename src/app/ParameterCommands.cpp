#include "app/Commands.h"

namespace kavro {

void EditMeasurementParameters(Context&) {}
void RangeDialog(Context&, int) {}
void OptionCommand(Context&, int) {}
void ChooseCurrentInput(Context&) {}
void EditFrequencyInputs(Context&) {}
void ModuleInfo(Context&) {}

}  // namespace kavro
