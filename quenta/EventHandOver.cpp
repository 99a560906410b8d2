/*
 * Player events go into a preallocated ring, and an eventfd is bumped so the dialog's thread
 * wakes, reads it to clear readiness, then drains the ring.
 */
#include "quenta/EventHandOver.h"

#include <sys/eventfd.h>
#include <unistd.h>

EventHandOver::EventHandOver() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventHandOver::~EventHandOver() {
  if (fd_ >= 0) close(fd_);
}

bool EventHandOver::Post(const PlayedEvent& event) {
  // A tag is refused once Free() reports two or fewer slots, leaving that room for an end or an
  // error.
  if (event.kind == PlayedEvent::Kind::kTag && ring_.Free() <= kKeptForEnd) return false;
  if (!ring_.Push(event)) return false;
  Signal();
  return true;
}

void EventHandOver::Signal() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  // Non-blocking: a counter at its limit is readable already.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

void EventHandOver::Acknowledge() {
  if (fd_ < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
}
