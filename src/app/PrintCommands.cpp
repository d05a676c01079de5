#include "app/Commands.h"

namespace kavro {

void EditPageSetup(Context&) {}
void PrintReport(Context&) {}

}  // namespace kavro
