#include "app/Commands.h"

namespace kavro {

void GraphSetup(Context&) {}

}  // namespace kavro
