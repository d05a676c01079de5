// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <new>
#include <utility>

#include "data/MeasurePoint.h"

namespace kavro {

// The collection keeps its points in one block of its own rather than a
// std::vector: a file reader then writes a whole file of points straight
// into it, each point once, without first value-initialising the room or
// checking capacity point by point.
class PointCollection {
 public:
  static constexpr uint16_t kStreamType = 50;
  // The most points an item count of a .kvr file can describe (count - 1).
  static constexpr std::size_t kMaxPoints = 32766;
  // Capacity written into files: 16100, or the count when larger.
  static constexpr int16_t kStoredCapacity = 16100;

  PointCollection() { Reserve(16100); }
  PointCollection(const PointCollection& o) { *this = o; }
  PointCollection& operator=(const PointCollection& o) {
    if (this == &o) return *this;
    const std::size_t n = o.size();
    count_.store(0, std::memory_order_release);
    size_ = 0;
    Reserve(n);
    if (n > 0) std::memcpy(static_cast<void*>(data_.get()), o.data_.get(), n * sizeof(MeasurePoint));
    size_ = n;
    count_.store(n, std::memory_order_release);
    capacity = o.capacity;
    growthStep = o.growthStep;
    return *this;
  }

  PointCollection(PointCollection&& o) noexcept { *this = std::move(o); }
  PointCollection& operator=(PointCollection&& o) noexcept {
    if (this == &o) return *this;
    data_ = std::move(o.data_);
    room_ = std::exchange(o.room_, 0);
    size_ = std::exchange(o.size_, 0);
    count_.store(size_, std::memory_order_release);
    o.count_.store(0, std::memory_order_release);
    capacity = o.capacity;
    growthStep = o.growthStep;
    return *this;
  }

  // Exchanges contents with another collection (no run may be going).
  void Swap(PointCollection& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(room_, o.room_);
    std::swap(size_, o.size_);
    count_.store(size_, std::memory_order_release);
    o.count_.store(o.size_, std::memory_order_release);
    std::swap(capacity, o.capacity);
    std::swap(growthStep, o.growthStep);
  }

  std::size_t size() const { return count_.load(std::memory_order_acquire); }
  bool empty() const { return size() == 0; }
  const MeasurePoint& operator[](std::size_t i) const { return data_[i]; }
  const MeasurePoint* begin() const { return data_.get(); }
  const MeasurePoint* end() const { return data_.get() + size(); }

  // Reserves room for n points; call before a run, never during one.
  void Reserve(std::size_t n) {
    if (n <= room_) return;
    Storage grown(static_cast<MeasurePoint*>(::operator new(n * sizeof(MeasurePoint), kAlignment)));
    if (size_ > 0) std::memcpy(static_cast<void*>(grown.get()), data_.get(), size_ * sizeof(MeasurePoint));
    data_ = std::move(grown);
    room_ = n;
  }
  // Appends one point; false when the collection is full.
  bool Append(const MeasurePoint& p) {
    const std::size_t n = size_;
    if (n >= kMaxPoints) return false;
    MakeRoom(n + 1);
    data_[n] = p;
    Publish(n + 1);
    return true;
  }
  // Appends a point filled in place by fill(MeasurePoint&), starting from
  // the value-initialised point; false when the collection is full.
  template <typename Fill>
  bool AppendWith(Fill&& fill) {
    const std::size_t n = size_;
    if (n >= kMaxPoints) return false;
    MakeRoom(n + 1);
    data_[n] = MeasurePoint{};
    fill(data_[n]);
    Publish(n + 1);
    return true;
  }
  // Appends n points that write(MeasurePoint* first) writes, every one of
  // them whole (a file reader decoding a file in one pass); false, with
  // nothing appended, when they do not fit.
  template <typename Write>
  bool AppendWritten(std::size_t n, Write&& write) {
    const std::size_t old = size_;
    if (n > kMaxPoints - std::min(old, kMaxPoints)) return false;
    MakeRoom(old + n);
    write(data_.get() + old);
    Publish(old + n);
    return true;
  }
  void Clear() {
    count_.store(0, std::memory_order_release);
    size_ = 0;
    capacity = kStoredCapacity;
    growthStep = 0;
  }

  // Stored with the collection in files; informational for readers.
  int16_t capacity = kStoredCapacity;
  int16_t growthStep = 0;

 private:
  static constexpr std::align_val_t kAlignment{64};
  struct Release {
    void operator()(MeasurePoint* p) const { ::operator delete(p, kAlignment); }
  };
  using Storage = std::unique_ptr<MeasurePoint[], Release>;

  // Grows the block outside a run only (a run reserves its points first).
  void MakeRoom(std::size_t n) {
    if (n > room_) Reserve(std::max(n, std::min(kMaxPoints, 2 * room_)));
  }
  void Publish(std::size_t n) {
    size_ = n;
    count_.store(n, std::memory_order_release);
  }

  Storage data_;
  std::size_t room_ = 0;
  std::size_t size_ = 0;  // the writer's count; readers use count_
  std::atomic<std::size_t> count_{0};
};

}  // namespace kavro
