#include "acquisition/Readouts.h"

#include "data/QuantityParser.h"

namespace kavro {

std::string ReadoutText(long double value, const AxisScale& axis, int decimals) {
  return FormatFixed(value / axis.divisor, decimals) + " " + axis.unitText;
}

int FrequencyReadoutDecimals(const AxisScale& frequencyAxis, int frequencySource) {
  return frequencyAxis.decimals + (frequencySource == 406 ? 2 : 4);
}

}  // namespace kavro
