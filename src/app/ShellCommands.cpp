#include "app/Commands.h"

namespace kavro {

void NewMeasurement(Context&) {}
void HelpIndex(Context&) {}
void About(Context&) {}
void WriteSettings(Context&) {}

}  // namespace kavro
