#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Memory for the event list's large arrays (tens of megabytes for a song of a
// million events). Blocks of 2 MB and more are mapped on their own, aligned
// to 2 MB and marked for transparent huge pages where the system has them:
// the first touch of each 2 MB then costs one page fault instead of 512, which
// is a large part of a long song's Load. Smaller blocks come from the heap.
namespace bigbuffer {

namespace detail {
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t Rounded(std::size_t bytes) {
  return (bytes + detail::kHugePage - 1) / detail::kHugePage * detail::kHugePage;
}
}  // namespace detail

// Maps `bytes` (a multiple of the huge page) on their own, starting on a huge
// page boundary and marked for huge pages. Null when the system refuses.
inline void* MapHuge(std::size_t bytes) noexcept {
  // Map one huge page more than needed and cut the ends off, so that what is
  // kept starts on a huge page boundary.
  const std::size_t mapped = bytes + detail::kHugePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned =
      (start + detail::kHugePage - 1) / detail::kHugePage * detail::kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + mapped;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* p = reinterpret_cast<void*>(aligned);
  // Only advice: without huge pages the block works with small ones.
  (void)madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

inline void* Allocate(std::size_t bytes) {
  if (bytes < detail::kHugePage) return ::operator new(bytes == 0 ? 1 : bytes);
  void* p = MapHuge(detail::Rounded(bytes));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

inline void Free(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < detail::kHugePage) {
    ::operator delete(p);
    return;
  }
  munmap(p, detail::Rounded(bytes));
}

// For std::vector.
template <typename T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

// A fixed array of n elements left uninitialized (for types that need no
// construction), freed with its owner.
template <typename T>
class Array {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);

 public:
  Array() = default;
  explicit Array(std::size_t n) : p_(static_cast<T*>(Allocate(n * sizeof(T)))), n_(n) {}
  Array(Array&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  Array& operator=(Array&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  ~Array() { reset(); }

  void reset() noexcept {
    if (p_) Free(p_, n_ * sizeof(T));
    p_ = nullptr;
    n_ = 0;
  }
  T* get() const { return p_; }
  T& operator[](std::size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

}  // namespace bigbuffer
