#include "app/Commands.h"

namespace kavro {

void OpenMeasurement(Context&) {}
void SaveCommand(Context&) {}
void SaveAs(Context&) {}

}  // namespace kavro
