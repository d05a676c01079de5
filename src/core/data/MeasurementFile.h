// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement file (*.kvr): an object stream holding the point
// collection with the method parameters as its last item. Little-endian:
//   0   uint16 type 50 (collection)
//   2   int16  item count N = points + 1
//   4   int16  capacity (16100, or the point count when larger)
//   6   int16  growth step (0)
//   8   N-1 point items of 21 bytes: uint16 630, uint8 cycle, then
//       potential (V), current (A), frequency (Hz) as 6-byte reals
//   ..  the parameter item, 1242 bytes: uint16 631 (632 read alike), then
//       the 1240-byte MethodParameters block
// Type 0 stands for an absent item; any number not listed makes the read fail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/MethodParameters.h"
#include "data/PointCollection.h"
#include "data/SafeFile.h"

namespace kavro {

// One parameter block in a measurement file. Files are written with 631;
// 632 has the same content and is read alike.
struct MethodRecord {
  static constexpr uint16_t kStreamType = 631;
  static constexpr uint16_t kOtherStreamType = 632;
  MethodParameters block;
};

constexpr std::size_t kMeasurementHeaderSize = 8;
constexpr std::size_t kPointItemSize = 21;
constexpr std::size_t kMethodItemSize = 2 + MethodParameters::kSize;

// 8 + 21 x points + 1242.
constexpr std::size_t MeasurementFileSize(std::size_t points) {
  return kMeasurementHeaderSize + kPointItemSize * points + kMethodItemSize;
}

// The file image of `points` and `parameters`. The parameter item is written
// after the points without becoming part of the collection. false when the
// collection holds more points than an item count can describe.
bool EncodeMeasurement(const PointCollection& points, const MethodParameters& parameters,
                       std::vector<uint8_t>& out, std::string& reason);

// Reads a file image. Refuses anything but a well-formed stream (reason
// says what is wrong) and then leaves `points` and `parameters` untouched.
// On success the collection takes the stored capacity (raised to the count)
// and growth step; the method record's block becomes `parameters`, and
// `streamSize`, when given, is the length of the stream up to the end of
// the method record. Bytes after it (old archive copies padded to whole
// blocks have them) are not part of the measurement and are ignored.
bool DecodeMeasurement(const uint8_t* data, std::size_t size, PointCollection& points,
                       MethodParameters& parameters, std::string& reason,
                       std::size_t* streamSize = nullptr);

// The file at `path`. On failure `error` names the file and the reason;
// a failed save leaves an earlier file intact, a refused load changes
// nothing.
bool SaveMeasurementFile(const std::string& path, const PointCollection& points,
                         const MethodParameters& parameters, std::string& error,
                         Naming naming = Naming::User);
// `ignoredBytes`, when given, is set on success to the number of bytes
// the file holds after its method record; they are never written back.
bool LoadMeasurementFile(const std::string& path, PointCollection& points,
                         MethodParameters& parameters, std::string& error,
                         uint64_t* ignoredBytes = nullptr);

// The file at `path` reads back, as a load would take it, byte for byte as
// the measurement of `points` and `parameters` is stored: the check before
// another copy of those points is let go. false with the reason.
bool MeasurementFileHolds(const std::string& path, const PointCollection& points,
                          const MethodParameters& parameters, std::string& reason);

}  // namespace kavro
