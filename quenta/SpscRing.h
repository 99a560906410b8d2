#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

// A lock-free ring of fixed-size items for one producer thread and one
// consumer thread. Storage is allocated once; Push and Pop never allocate,
// lock or wait.
template <typename T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacityPow2) : items_(capacityPow2), mask_(capacityPow2 - 1) {}

  // Producer: free places left.
  std::size_t Free() const {
    return items_.size() -
           (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
  }
  // Producer: false (and nothing written) when the ring is full.
  bool Push(const T& item) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == items_.size()) return false;
    items_[head & mask_] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Consumer: false when the ring is empty.
  bool Pop(T& out) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) return false;
    out = items_[tail & mask_];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

 private:
  std::vector<T> items_;
  std::size_t mask_;
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};
