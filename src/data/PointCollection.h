#pragma once
// The points of the current measurement, in acquisition order.
//
// Threading rule: during a run the sweep thread is the only writer; it
// appends into storage reserved before the run and publishes each point by
// the release store of the count. Readers on other threads read size() with
// acquire and then only the points below it. Anything else (clear, replace)
// happens only while no run is going.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/MeasurePoint.h"

namespace kavro {

// Allocator of the point storage. A point made without a value (resize,
// emplace_back()) is written as zero bytes, which is exactly the value-
// initialised point (cycle 0, +0 in every real): GCC builds the default
// point through the x87 unit, with a store-forwarding stall per real, and a
// file reader growing the storage by 16100 points would pay 48300 of them.
template <typename T>
struct PointAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = PointAllocator<U>;
  };
  PointAllocator() = default;
  template <typename U>
  PointAllocator(const PointAllocator<U>&) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  void construct(U* p) {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    std::memset(static_cast<void*>(p), 0, sizeof(U));
  }
};

class PointCollection {
 public:
  static constexpr uint16_t kStreamType = 50;
  // The most points an item count of a .kvr file can describe (count - 1).
  static constexpr std::size_t kMaxPoints = 32766;
  // Capacity written into files: 16100, or the count when larger.
  static constexpr int16_t kStoredCapacity = 16100;

  PointCollection() { storage_.reserve(16100); }
  PointCollection(const PointCollection& o) { *this = o; }
  PointCollection& operator=(const PointCollection& o) {
    storage_ = o.storage_;
    count_.store(o.size(), std::memory_order_release);
    ++generation_;
    capacity = o.capacity;
    growthStep = o.growthStep;
    return *this;
  }

  PointCollection(PointCollection&& o) noexcept { *this = std::move(o); }
  PointCollection& operator=(PointCollection&& o) noexcept {
    storage_ = std::move(o.storage_);
    count_.store(storage_.size(), std::memory_order_release);
    o.count_.store(0, std::memory_order_release);
    o.storage_.clear();
    ++generation_;
    ++o.generation_;
    capacity = o.capacity;
    growthStep = o.growthStep;
    return *this;
  }

  // Exchanges contents with another collection (no run may be going).
  void Swap(PointCollection& o) noexcept {
    storage_.swap(o.storage_);
    count_.store(storage_.size(), std::memory_order_release);
    o.count_.store(o.storage_.size(), std::memory_order_release);
    ++generation_;
    ++o.generation_;
    std::swap(capacity, o.capacity);
    std::swap(growthStep, o.growthStep);
  }

  std::size_t size() const { return count_.load(std::memory_order_acquire); }
  bool empty() const { return size() == 0; }
  const MeasurePoint& operator[](std::size_t i) const { return storage_[i]; }
  const MeasurePoint* begin() const { return storage_.data(); }
  const MeasurePoint* end() const { return storage_.data() + size(); }
  // Changes whenever points already held may have changed or gone (clear,
  // swap, assignment); appending leaves it. A reader keeping values made
  // from the points (the graph's converted copy) stays valid while it reads
  // the same number, and then needs only the points appended since.
  // Changed only while no run is going, like everything but appending.
  uint64_t generation() const { return generation_; }

  // Reserves room for n points; call before a run, never during one.
  void Reserve(std::size_t n) { storage_.reserve(n); }
  // Appends one point; false when the collection is full.
  bool Append(const MeasurePoint& p) {
    std::size_t n = storage_.size();
    if (n >= kMaxPoints) return false;
    storage_.push_back(p);
    count_.store(n + 1, std::memory_order_release);
    return true;
  }
  // Appends a point filled in place by fill(MeasurePoint&) (a file reader
  // decodes straight into the storage); false when the collection is full.
  template <typename Fill>
  bool AppendWith(Fill&& fill) {
    std::size_t n = storage_.size();
    if (n >= kMaxPoints) return false;
    fill(storage_.emplace_back());
    count_.store(n + 1, std::memory_order_release);
    return true;
  }
  // Appends n points, point i filled in place by fill(MeasurePoint&, i),
  // on zeroed points (a file reader decodes a whole file in one pass,
  // without the per-point bookkeeping); false, with nothing appended, when
  // they do not fit.
  template <typename Fill>
  bool AppendMany(std::size_t n, Fill&& fill) {
    const std::size_t old = storage_.size();
    if (n > kMaxPoints - std::min(old, kMaxPoints)) return false;
    storage_.reserve(old + n);
    for (std::size_t i = 0; i < n; ++i) fill(storage_.emplace_back(), i);
    count_.store(old + n, std::memory_order_release);
    return true;
  }
  void Clear() {
    count_.store(0, std::memory_order_release);
    storage_.clear();
    ++generation_;
    capacity = kStoredCapacity;
    growthStep = 0;
  }

  // Stored with the collection in files; informational for readers.
  int16_t capacity = kStoredCapacity;
  int16_t growthStep = 0;

 private:
  std::vector<MeasurePoint, PointAllocator<MeasurePoint>> storage_;
  std::atomic<std::size_t> count_{0};
  uint64_t generation_ = 0;
};

}  // namespace kavro
