#include "import/EventList.h"

#include <algorithm>
#include <cstring>

void EventList::clear() {
  lines_.clear();
  sorted_ = true;
}

void EventList::add(std::string_view line) {
  Line l{};
  l.len = static_cast<uint8_t>(std::min(line.size(), kMaxLine));
  std::memcpy(l.text, line.data(), l.len);
  if (sorted_ && !lines_.empty() && l.view() < lines_.back().view()) sorted_ = false;
  lines_.push_back(l);
}

int EventList::count() const {
  return static_cast<int>(lines_.size());
}

std::string_view EventList::line(int index) const {
  sortIfNeeded();
  if (index < 0 || index >= count()) return {};
  return lines_[static_cast<std::size_t>(index)].view();
}

void EventList::sortIfNeeded() const {
  if (sorted_) return;
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const Line& a, const Line& b) { return a.view() < b.view(); });
  sorted_ = true;
}
