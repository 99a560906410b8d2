#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "transport/MidiLongOut.h"

// Gives a long-message header back: kDone set and kInQueue cleared in one
// step, so the owner never sees a half-released header and may reuse it as
// soon as kDone shows. The device must not touch the flags afterwards.
inline void MarkDone(std::atomic<uint32_t>* flags) {
  uint32_t old = flags->load(std::memory_order_relaxed);
  while (!flags->compare_exchange_weak(old, (old | midiout::kDone) & ~midiout::kInQueue,
                                       std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

// The done flags of long messages a device still holds, for a device whose
// records outlive Send (queued for a later cycle). Each slot is taken with an
// exchange, so exactly one of the consumer, a failure and Close gives a
// header back, from any thread, and none touches it afterwards. A slot index
// left in a record after ReleaseAll finds the slot empty (or, after a
// failure, a header that is given back early: harmless, the device is dead).
// Sequentially consistent throughout: a Send that holds a slot and then
// reads the failed flag, against a failure that sets the flag and then sweeps
// the slots, must see one another.
class HeldHeaders {
 public:
  static constexpr uint32_t kNoSlot = UINT32_MAX;

  // Keeps `flags` until released; kNoSlot when every slot is taken.
  uint32_t Hold(std::atomic<uint32_t>* flags) {
    for (uint32_t i = 0; i < kSlots; ++i) {
      std::atomic<uint32_t>* expected = nullptr;
      if (slots_[i].compare_exchange_strong(expected, flags)) return i;
    }
    return kNoSlot;
  }
  void Release(uint32_t slot) {
    if (slot >= kSlots) return;
    if (std::atomic<uint32_t>* flags = slots_[slot].exchange(nullptr)) MarkDone(flags);
  }
  void ReleaseAll() {
    for (uint32_t i = 0; i < kSlots; ++i) Release(i);
  }

 private:
  static constexpr uint32_t kSlots = 64;
  std::array<std::atomic<std::atomic<uint32_t>*>, kSlots> slots_{};
};
