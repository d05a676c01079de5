// SPDX-License-Identifier: GPL-3.0-or-later
// The .kvr reader on arbitrary bytes: it refuses or reads; what it reads
// writes back to an image of the stream's length (what followed the method
// record is not written) that reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/MeasurementFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kavro;
  PointCollection points;
  MethodParameters parameters = MethodParameters::Defaults();
  std::string reason;
  std::size_t stream = 0;
  if (!DecodeMeasurement(data, size, points, parameters, reason, &stream)) {
    KAVRO_FUZZ_CHECK(!reason.empty());
    KAVRO_FUZZ_CHECK(points.empty());
    KAVRO_FUZZ_CHECK(parameters == MethodParameters::Defaults());
    return 0;
  }
  std::vector<uint8_t> image;
  KAVRO_FUZZ_CHECK(EncodeMeasurement(points, parameters, image, reason));
  KAVRO_FUZZ_CHECK(stream <= size && image.size() == stream);
  PointCollection again;
  MethodParameters againParameters;
  KAVRO_FUZZ_CHECK(DecodeMeasurement(image.data(), image.size(), again, againParameters, reason));
  KAVRO_FUZZ_CHECK(again.size() == points.size());
  for (std::size_t i = 0; i < points.size(); ++i) KAVRO_FUZZ_CHECK(again[i] == points[i]);
  KAVRO_FUZZ_CHECK(againParameters == parameters);
  return 0;
}
