// Large blocks on transparent huge pages. A song of a million events passes
// through buffers of tens of megabytes; mapping them 4 KiB at a time (one
// page fault each, a costly exit under a hypervisor) took longer than
// converting the song. Blocks of 1 MiB and more are mapped on their own,
// aligned to 2 MiB and marked for huge pages; everything smaller comes from
// malloc as before. Only this program uses it; under the sanitizers, which
// watch malloc, it stays off.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "import/BigBuffer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOLBREN_PLAIN_NEW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOLBREN_PLAIN_NEW 1
#endif

#ifndef VOLBREN_PLAIN_NEW

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr uint64_t kMapped = 0x4D41505045444B42;  // tags just before each block
constexpr uint64_t kHeap = 0x48454150424C4B42;

// Layout before the pointer handed out: heap blocks [size][tag]; mapped
// blocks [base][length][unused][tag]. Both keep 16-byte alignment.
void* Allocate(std::size_t n) noexcept {
  if (n >= kLarge) {
    const std::size_t length = bigbuffer::detail::Rounded(n + 32);
    auto* h = static_cast<uint64_t*>(bigbuffer::MapHuge(length));
    if (h == nullptr) return nullptr;
    h[0] = reinterpret_cast<std::uintptr_t>(h);
    h[1] = length;
    h[3] = kMapped;
    return h + 4;
  }
  auto* h = static_cast<uint64_t*>(std::malloc(n + 16));
  if (!h) return nullptr;
  h[0] = n;
  h[1] = kHeap;
  return h + 2;
}

void Release(void* p) noexcept {
  if (!p) return;
  auto* tag = static_cast<uint64_t*>(p) - 1;
  if (*tag == kMapped) {
    auto* h = static_cast<uint64_t*>(p) - 4;
    munmap(reinterpret_cast<void*>(h[0]), h[1]);
  } else {
    std::free(static_cast<uint64_t*>(p) - 2);
  }
}

void* AllocateOrThrow(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return AllocateOrThrow(n);
}
void* operator new[](std::size_t n) {
  return AllocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}

#endif
