#include "data/MeasurementFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Points move between memory and the file bytes as 8-byte words: each
// 21-byte item (type, cycle, three 6-byte reals) is read with four
// overlapping loads and written with four overlapping stores in increasing
// address order, every store's two or three bytes past its field being
// overwritten by the next one (the last by whatever follows the item). So
// reading an item may look up to two bytes past it (four in the wide
// decoder below) and writing one may write up to two bytes past it: a
// method record always follows the points.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline void Store64(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }
inline uint64_t DoubleBits(double d) {
  uint64_t w;
  std::memcpy(&w, &d, 8);
  return w;
}

void EncodePoint(uint8_t* out, const MeasurePoint& p) {
  Store64(out, MeasurePoint::kStreamType | (uint64_t{p.cycle} << 16));
  Store64(out + 3, DoubleBitsToReal48Word(DoubleBits(p.potential)));
  Store64(out + 9, DoubleBitsToReal48Word(DoubleBits(p.current)));
  Store64(out + 15, DoubleBitsToReal48Word(DoubleBits(p.frequency)));
}

// The point as four word stores (the cycle's word with its padding as
// zero): whole words of a type that cannot alias the loop's state, each
// stored on its own (gathering them first for wider stores would read them
// back before they are written: a store-forwarding stall per point).
void DecodePoint(const uint8_t* in, MeasurePoint& p) {
  static_assert(sizeof(MeasurePoint) == 32 && offsetof(MeasurePoint, potential) == 8 &&
                offsetof(MeasurePoint, current) == 16 && offsetof(MeasurePoint, frequency) == 24);
  unsigned char* out = reinterpret_cast<unsigned char*>(&p);
  const uint64_t cycle = in[2];
  const uint64_t potential = Real48WordToDoubleBits(Load64(in + 3));
  const uint64_t current = Real48WordToDoubleBits(Load64(in + 9));
  const uint64_t frequency = Real48WordToDoubleBits(Load64(in + 15));
  std::memcpy(out, &cycle, 8);
  std::memcpy(out + 8, &potential, 8);
  std::memcpy(out + 16, &current, 8);
  std::memcpy(out + 24, &frequency, 8);
}

// Decodes n point items into out; returns 0 when every item's type was a
// point's. The items must be followed by at least 4 more bytes.
uint64_t DecodePoints(const uint8_t* items, std::size_t n, MeasurePoint* out) {
  uint64_t others = 0;  // a local: the points' stores cannot touch it
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* in = items + i * kPointItemSize;
    others |= le::GetU16(in) ^ MeasurePoint::kStreamType;
    DecodePoint(in, out[i]);
  }
  return others;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KAVRO_DECODE_AVX2 1
// The same with AVX2, a point at a time in one 32-byte register: the item's
// bytes 0..15 and 9..24 side by side, one shuffle puts the cycle and the
// three 6-byte reals into the four 64-bit lanes, the bit moves of
// Real48WordToDoubleBits run on all lanes at once, and the cycle's lane is
// blended back unchanged; one store writes the whole point.
[[gnu::target("avx2")]] uint64_t DecodePointsAvx2(const uint8_t* items, std::size_t n, MeasurePoint* out) {
  const __m256i select = _mm256_setr_epi8(2, -1, -1, -1, -1, -1, -1, -1, 3, 4, 5, 6, 7, 8, -1, -1,  //
                                          0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
  const __m256i exponentMask = _mm256_set1_epi64x(0xff);
  const __m256i signMask = _mm256_set1_epi64x(static_cast<long long>(uint64_t{1} << 63));
  const __m256i fractionMask = _mm256_set1_epi64x(0x000FFFFFFFFFE000ll);
  const __m256i bias = _mm256_set1_epi64x(1023 - 129);
  const __m256i zero = _mm256_setzero_si256();
  uint64_t others = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* in = items + i * kPointItemSize;
    others |= le::GetU16(in) ^ MeasurePoint::kStreamType;
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 9),
                                              reinterpret_cast<const __m128i*>(in));
    const __m256i words = _mm256_shuffle_epi8(bytes, select);
    const __m256i exponent = _mm256_and_si256(words, exponentMask);
    __m256i bits = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi64(words, 16), signMask),
                                   _mm256_and_si256(_mm256_slli_epi64(words, 5), fractionMask));
    bits = _mm256_or_si256(bits, _mm256_slli_epi64(_mm256_add_epi64(exponent, bias), 52));
    bits = _mm256_andnot_si256(_mm256_cmpeq_epi64(exponent, zero), bits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blend_epi32(bits, words, 0x03));
  }
  return others;
}
#endif

}  // namespace

namespace detail {
uint64_t DecodePointItems(const uint8_t* items, std::size_t n, MeasurePoint* out, bool wide) {
#ifdef KAVRO_DECODE_AVX2
  if (wide) return DecodePointsAvx2(items, n, out);
#else
  (void)wide;
#endif
  return DecodePoints(items, n, out);
}
bool WideDecodeAvailable() {
#ifdef KAVRO_DECODE_AVX2
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}
}  // namespace detail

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
  // After the points: their last store reaches into this item's type.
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
      uint64_t strangers = 0;
      read.AppendWritten(pointCount, [items, pointCount, &strangers](MeasurePoint* out) {
        strangers = detail::DecodePointItems(items, pointCount, out, detail::WideDecodeAvailable());
      });
      decoded = strangers == 0;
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
                         const MethodParameters& parameters, std::string& error) {
  // Kept between saves: a full file's image is over 300 KB, which a fresh
  // vector would take from the system and fault in page by page each time.
  static thread_local std::vector<uint8_t> image;
  std::string reason;
  if (!EncodeMeasurement(points, parameters, image, reason) ||
      !WriteFileSafely(path, image.data(), image.size(), reason)) {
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
