#include "app/Commands.h"

namespace kavro {

void InsertMethod(Context&) {}
void DeleteMethod(Context&) {}

}  // namespace kavro
