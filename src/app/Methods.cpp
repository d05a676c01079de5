#include "app/Commands.h"

namespace kavro {

void MethodCommand(Context&, int) {}
void SelectMethod(Context&) {}

}  // namespace kavro
