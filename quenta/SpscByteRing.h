#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A lock-free byte ring for one producer thread and one consumer thread.
// Storage is allocated once; reads and writes never allocate, lock or wait.
class SpscByteRing {
 public:
  explicit SpscByteRing(std::size_t capacityPow2) : data_(capacityPow2), mask_(capacityPow2 - 1) {}

  // Producer: writes both parts as one record, or nothing when it does not fit.
  bool Write(const void* a, std::size_t na, const void* b, std::size_t nb) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (data_.size() - (head - tail) < na + nb) return false;
    CopyIn(head, a, na);
    CopyIn(head + na, b, nb);
    head_.store(head + na + nb, std::memory_order_release);
    return true;
  }

  // Consumer side.
  std::size_t ReadSpace() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
  }
  void Peek(void* out, std::size_t n, std::size_t skip = 0) const {
    const std::size_t from = tail_.load(std::memory_order_relaxed) + skip;
    auto* dst = static_cast<uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i) dst[i] = data_[(from + i) & mask_];
  }
  void Skip(std::size_t n) {
    tail_.store(tail_.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }

 private:
  void CopyIn(std::size_t at, const void* src, std::size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(src);
    for (std::size_t i = 0; i < n; ++i) data_[(at + i) & mask_] = bytes[i];
  }

  std::vector<uint8_t> data_;
  std::size_t mask_;
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};
