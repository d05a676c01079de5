#include "app/Commands.h"

namespace kavro {

void PotentialCalibration(Context&) {}
void CurrentCalibration(Context&) {}

}  // namespace kavro
