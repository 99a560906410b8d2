#pragma once

#include <atomic>
#include <cstdint>

#include "quenta/MidiDevice.h"
#include "quenta/SpscByteRing.h"

// Messages on their way to a device's own thread (the JACK process
// callback, the monitor's printer): one lock-free ring per producing thread,
// each record with its due time. The consumer takes them in due order across
// both rings. Writing and reading never allocate, lock or wait.
class OutRings {
 public:
  struct Head {
    int64_t dueNs;
    uint32_t size;
    uint32_t epoch;
  };

  explicit OutRings(std::size_t bytesPerRing)
      : rings_{SpscByteRing(bytesPerRing), SpscByteRing(bytesPerRing)} {}

  // Producer `from`: one whole record, or false when it does not fit.
  bool Write(Producer from, const uint8_t* bytes, std::size_t size, int64_t dueNs) {
    const Head head{dueNs, static_cast<uint32_t>(size), epoch_.load(std::memory_order_acquire)};
    return Ring(from).Write(&head, sizeof head, bytes, size);
  }

  // Everything written so far is dropped unread. Called by the dialog's
  // thread with the player stopped, so no record can race it.
  void DropPending() { epoch_.fetch_add(1, std::memory_order_acq_rel); }

  // Consumer: the earliest-due record of the two rings (the player's first
  // at equal times), skipping dropped ones; false when there is none.
  bool Front(Head& head, Producer& from) {
    bool found = false;
    for (Producer p : {Producer::kPlayer, Producer::kDialog}) {
      Head h{};
      if (!Peek(p, h)) continue;
      if (!found || h.dueNs < head.dueNs) {
        head = h;
        from = p;
        found = true;
      }
    }
    return found;
  }
  // Consumer: the bytes of the front record of `from`, then removing it.
  void Read(Producer from, const Head& head, void* out) const {
    Ring(from).Peek(out, head.size, sizeof head);
  }
  void Pop(Producer from, const Head& head) { Ring(from).Skip(sizeof head + head.size); }
  bool Empty() const { return rings_[0].ReadSpace() == 0 && rings_[1].ReadSpace() == 0; }
  // Producer `from` or the consumer: the consumer has taken all `from` wrote.
  bool Empty(Producer from) const { return Ring(from).ReadSpace() == 0; }

 private:
  SpscByteRing& Ring(Producer p) { return rings_[p == Producer::kPlayer ? 0 : 1]; }
  const SpscByteRing& Ring(Producer p) const { return rings_[p == Producer::kPlayer ? 0 : 1]; }

  // The front record of `from`, after dropping what DropPending left behind.
  bool Peek(Producer from, Head& head) {
    SpscByteRing& ring = Ring(from);
    for (;;) {
      const std::size_t space = ring.ReadSpace();
      if (space < sizeof head) return false;
      ring.Peek(&head, sizeof head);
      if (space < sizeof head + head.size) return false;
      if (head.epoch == epoch_.load(std::memory_order_acquire)) return true;
      ring.Skip(sizeof head + head.size);
    }
  }

  SpscByteRing rings_[2];
  std::atomic<uint32_t> epoch_{0};
};
