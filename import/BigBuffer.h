#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

// Memory for the event list's large arrays (tens of megabytes for a song of a
// million events). Blocks of 2 MB and more are mapped on their own, aligned
// to 2 MB and marked for transparent huge pages where the system has them:
// the first touch of each 2 MB then costs one page fault instead of 512, which
// is a large part of a long song's Load. Smaller blocks come from the heap.
namespace bigbuffer {

void* Allocate(std::size_t bytes);  // throws std::bad_alloc
void Free(void* p, std::size_t bytes) noexcept;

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
