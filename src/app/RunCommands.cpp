#include "app/Commands.h"

namespace kavro {

void Run(Context&) {}
void EditDescription(Context&) {}
void SetBaseFrequency(Context&) {}

}  // namespace kavro
