// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/MeasurementFile.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "data/ByteCodec.h"
#include "data/SafeFile.h"

namespace kavro {

namespace {

std::string TypeName(uint16_t type) {
  switch (type) {
    case 0: return "an absent item (type 0)";
    case PointCollection::kStreamType: return "a collection (type 50)";
    case MeasurePoint::kStreamType: return "a point (type 630)";
    case MethodRecord::kStreamType:
    case MethodRecord::kOtherStreamType: return "a method record (type " + std::to_string(type) + ")";
    default: return "the unknown type number " + std::to_string(type);
  }
}

// A point item after its type: the cycle byte, then potential, current and
// frequency as 6-byte reals, each written and read byte by byte through the
// double codec (a 6-byte real is exactly a double).
void EncodePoint(uint8_t* out, const MeasurePoint& p) {
  le::PutU16(out, MeasurePoint::kStreamType);
  out[2] = p.cycle;
  EncodeReal48Double(p.potential, out + 3);
  EncodeReal48Double(p.current, out + 9);
  EncodeReal48Double(p.frequency, out + 15);
}

MeasurePoint DecodePoint(const uint8_t* in) {
  MeasurePoint p;
  p.cycle = in[2];
  p.potential = DecodeReal48Double(in + 3);
  p.current = DecodeReal48Double(in + 9);
  p.frequency = DecodeReal48Double(in + 15);
  return p;
}

// Decodes n point items into out; true when every item's type was a point's.
bool DecodePoints(const uint8_t* items, std::size_t n, MeasurePoint* out) {
  bool allPoints = true;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* in = items + i * kPointItemSize;
    allPoints &= le::GetU16(in) == MeasurePoint::kStreamType;
    out[i] = DecodePoint(in);
  }
  return allPoints;
}

}  // namespace

bool EncodeMeasurement(const PointCollection& points, const MethodParameters& parameters,
                       std::vector<uint8_t>& out, std::string& reason) {
  const std::size_t n = points.size();
  if (n > PointCollection::kMaxPoints) {
    reason = "a measurement file holds at most " + std::to_string(PointCollection::kMaxPoints) + " points";
    return false;
  }
  out.resize(MeasurementFileSize(n));
  uint8_t* p = out.data();
  le::PutU16(p, PointCollection::kStreamType);
  le::PutI16(p + 2, static_cast<int16_t>(n + 1));
  le::PutI16(p + 4, static_cast<int16_t>(std::max<std::size_t>(n, PointCollection::kStoredCapacity)));
  le::PutI16(p + 6, 0);
  p += kMeasurementHeaderSize;
  for (const MeasurePoint& point : points) {
    EncodePoint(p, point);
    p += kPointItemSize;
  }
  le::PutU16(p, MethodRecord::kStreamType);
  parameters.Encode(p + 2);
  return true;
}

bool DecodeMeasurement(const uint8_t* data, std::size_t size, PointCollection& points,
                       MethodParameters& parameters, std::string& reason, std::size_t* streamSize) {
  if (size < 2) {
    reason = size == 0 ? "the file is empty" : "the file is truncated";
    return false;
  }
  uint16_t type = le::GetU16(data);
  if (type != PointCollection::kStreamType) {
    reason = "it does not start with a collection but with " + TypeName(type);
    return false;
  }
  if (size < kMeasurementHeaderSize) {
    reason = "the file is truncated in its header";
    return false;
  }
  const int count = le::GetI16(data + 2);
  if (count < 1) {
    reason = "its item count " + std::to_string(count) + " is below 1";
    return false;
  }
  const std::size_t pointCount = static_cast<std::size_t>(count) - 1;
  const int16_t capacity = le::GetI16(data + 4);
  const int16_t growthStep = le::GetI16(data + 6);

  // Decoded into a collection kept between reads and swapped in on success,
  // so a refused file changes nothing and a load reuses warm storage.
  static thread_local PointCollection scratch;
  PointCollection& read = scratch;
  read.Clear();
  const uint8_t* const items = data + kMeasurementHeaderSize;

  // A file holding the items its count gives, ending in a method record:
  // decode every point in one pass, noting whether every item was a point.
  // Bytes after the method record (the block padding of old archive copies)
  // are not part of the stream and are left unread. Any other file takes
  // the checks below, which name the first fault.
  const std::size_t methodAt = kMeasurementHeaderSize + pointCount * kPointItemSize;
  const std::size_t stream = MeasurementFileSize(pointCount);
  bool decoded = false;
  if (size >= stream) {
    const uint16_t last = le::GetU16(data + methodAt);
    if (last == MethodRecord::kStreamType || last == MethodRecord::kOtherStreamType) {
      read.AppendWritten(pointCount, [items, pointCount, &decoded](MeasurePoint* out) {
        decoded = DecodePoints(items, pointCount, out);
      });
      if (!decoded) read.Clear();
    }
  }
  if (!decoded) {
    std::size_t at = kMeasurementHeaderSize;
    for (std::size_t i = 0; i < pointCount; ++i, at += kPointItemSize) {
      if (size - at < 2 || (le::GetU16(data + at) == MeasurePoint::kStreamType && size - at < kPointItemSize)) {
        reason = "the file is truncated in point " + std::to_string(i + 1) + " of " + std::to_string(pointCount);
        return false;
      }
      uint16_t itemType = le::GetU16(data + at);
      if (itemType != MeasurePoint::kStreamType) {
        reason = "item " + std::to_string(i + 1) + " is " + TypeName(itemType) + " where a point belongs";
        return false;
      }
    }
    if (size - at < 2) {
      reason = "the file is truncated before its method record";
      return false;
    }
    uint16_t lastType = le::GetU16(data + at);
    if (lastType != MethodRecord::kStreamType && lastType != MethodRecord::kOtherStreamType) {
      reason = "its last item is " + TypeName(lastType) + ", not a method record";
      return false;
    }
    // Here every item is in its place and the record's type is right, so
    // the one pass above refused nothing: only a cut record is left.
    reason = "the file is truncated in its method record";
    return false;
  }
  MethodParameters block = MethodParameters::Decode(data + methodAt + 2);
  if (!block.TextsTerminated()) {
    read.Clear();
    reason = "a text of its method record has no terminator";
    return false;
  }
  // Informational for this program: the collection holds what is read.
  read.capacity = std::max<int16_t>(capacity, static_cast<int16_t>(count));
  read.growthStep = growthStep;
  points.Swap(read);
  read.Clear();
  parameters = block;
  if (streamSize) *streamSize = stream;
  return true;
}

bool SaveMeasurementFile(const std::string& path, const PointCollection& points,
                         const MethodParameters& parameters, std::string& error, Naming naming) {
  // Kept between saves: a full file's image is over 300 KB, which a fresh
  // vector would take from the system and fault in page by page each time.
  static thread_local std::vector<uint8_t> image;
  std::string reason;
  if (!EncodeMeasurement(points, parameters, image, reason) ||
      !WriteFileSafely(path, image.data(), image.size(), reason, naming)) {
    error = "The file " + path + " could not be saved: " + reason + ".";
    return false;
  }
  return true;
}

bool LoadMeasurementFile(const std::string& path, PointCollection& points,
                         MethodParameters& parameters, std::string& error, uint64_t* ignoredBytes) {
  // The largest stream an item count can describe; what follows it is
  // counted, not read.
  constexpr std::size_t kCapacity = MeasurementFileSize(PointCollection::kMaxPoints);
  // Kept between loads, so opening file after file reuses warm memory, and
  // aligned to a cache line for the kernel's copy (pages never read into
  // are never touched).
  struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
  };
  static thread_local std::unique_ptr<uint8_t[], AlignedDelete> image(
      static_cast<uint8_t*>(::operator new[](kCapacity, std::align_val_t{64})));
  std::size_t size = 0, stream = 0;
  uint64_t length = 0;
  std::string reason;
  switch (ReadFileInto(path, image.get(), kCapacity, size, reason, &length)) {
    case ReadStatus::Absent: reason = "there is no such file"; break;
    case ReadStatus::Failed: break;
    case ReadStatus::Ok:
      if (DecodeMeasurement(image.get(), size, points, parameters, reason, &stream)) {
        if (ignoredBytes) *ignoredBytes = length - stream;
        return true;
      }
      break;
  }
  error = "The file " + path + " could not be opened: " + reason + ".";
  return false;
}

bool MeasurementFileHolds(const std::string& path, const PointCollection& points,
                          const MethodParameters& parameters, std::string& reason) {
  std::vector<uint8_t> expected;
  if (!EncodeMeasurement(points, parameters, expected, reason)) return false;
  std::vector<uint8_t> stored;
  switch (ReadFileStart(path, expected.size() + 1, stored, reason)) {
    case ReadStatus::Absent: reason = "there is no such file"; return false;
    case ReadStatus::Failed: return false;
    case ReadStatus::Ok: break;
  }
  PointCollection read;
  MethodParameters block;
  if (!DecodeMeasurement(stored.data(), stored.size(), read, block, reason)) return false;
  if (stored != expected) {
    reason = "it does not hold what was written";
    return false;
  }
  return true;
}

}  // namespace kavro
