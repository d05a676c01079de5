#include "data/MeasurementFile.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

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

// Both directions move the reals' bits between the point in memory and the
// file bytes with integer loads and stores; passing each value through the
// FPU costs a store-forwarding stall per real (48300 in a full file).
void EncodePoint(uint8_t* out, const MeasurePoint& p) {
  le::PutU16(out, MeasurePoint::kStreamType);
  out[2] = p.cycle;
  EncodeReal48At(&p.potential, out + 3);
  EncodeReal48At(&p.current, out + 9);
  EncodeReal48At(&p.frequency, out + 15);
}

void DecodePoint(const uint8_t* in, MeasurePoint& p) {
  p.cycle = in[2];
  DecodeReal48At(in + 3, &p.potential);
  DecodeReal48At(in + 9, &p.current);
  DecodeReal48At(in + 15, &p.frequency);
}

}  // namespace

bool IsRegisteredStreamType(uint16_t type) {
  return type == PointCollection::kStreamType || type == MeasurePoint::kStreamType ||
         type == MethodRecord::kStreamType || type == MethodRecord::kOtherStreamType;
}

bool EncodeMeasurement(const PointCollection& points, const MethodParameters& parameters,
                       std::vector<uint8_t>& out, std::string& reason) {
  const std::size_t n = points.size();
  if (n > PointCollection::kMaxPoints) {
    reason = "a measurement file holds at most " + std::to_string(PointCollection::kMaxPoints) + " points";
    return false;
  }
  std::vector<uint8_t> image(MeasurementFileSize(n));
  uint8_t* p = image.data();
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
  out = std::move(image);
  return true;
}

bool DecodeMeasurement(const uint8_t* data, std::size_t size, PointCollection& points,
                       MethodParameters& parameters, std::string& reason) {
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
  read.Reserve(pointCount);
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
  if (size - at < kMethodItemSize) {
    reason = "the file is truncated in its method record";
    return false;
  }
  if (size - at > kMethodItemSize) {
    reason = std::to_string(size - at - kMethodItemSize) + " bytes follow the method record";
    return false;
  }
  MethodParameters block = MethodParameters::Decode(data + at + 2);
  if (!block.TextsTerminated()) {
    reason = "a text of its method record has no terminator";
    return false;
  }
  // Every item is checked: decode the points in one pass.
  read.AppendMany(pointCount, [data](MeasurePoint& p, std::size_t i) {
    DecodePoint(data + kMeasurementHeaderSize + i * kPointItemSize, p);
  });
  // Informational for this program: the collection holds what is read.
  read.capacity = std::max<int16_t>(capacity, static_cast<int16_t>(count));
  read.growthStep = growthStep;
  points.Swap(read);
  read.Clear();
  parameters = block;
  return true;
}

bool SaveMeasurementFile(const std::string& path, const PointCollection& points,
                         const MethodParameters& parameters, std::string& error) {
  std::vector<uint8_t> image;
  std::string reason;
  if (!EncodeMeasurement(points, parameters, image, reason) ||
      !WriteFileSafely(path, image.data(), image.size(), reason)) {
    error = "The file " + path + " could not be saved: " + reason + ".";
    return false;
  }
  return true;
}

bool LoadMeasurementFile(const std::string& path, PointCollection& points,
                         MethodParameters& parameters, std::string& error) {
  // One byte more than the largest possible file shows trailing bytes.
  constexpr std::size_t kCapacity = MeasurementFileSize(PointCollection::kMaxPoints) + 1;
  // Kept between loads, so opening file after file reuses warm memory, and
  // aligned to a cache line for the kernel's copy (pages never read into
  // are never touched).
  struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
  };
  static thread_local std::unique_ptr<uint8_t[], AlignedDelete> image(
      static_cast<uint8_t*>(::operator new[](kCapacity, std::align_val_t{64})));
  std::size_t size = 0;
  std::string reason;
  switch (ReadFileInto(path, image.get(), kCapacity, size, reason)) {
    case ReadStatus::Absent: reason = "there is no such file"; break;
    case ReadStatus::Failed: break;
    case ReadStatus::Ok:
      if (DecodeMeasurement(image.get(), size, points, parameters, reason)) return true;
      break;
  }
  error = "The file " + path + " could not be opened: " + reason + ".";
  return false;
}

}  // namespace kavro
