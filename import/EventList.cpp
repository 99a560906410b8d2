#include "import/EventList.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Field offsets of the regular layout "TTTTTT:K:AAA;BBB;CC;".
constexpr std::array<int, 15> kDigitAt{0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 14, 15, 17, 18};
constexpr std::array<std::pair<int, char>, 5> kSepAt{
    {{6, ':'}, {8, ':'}, {12, ';'}, {16, ';'}, {19, ';'}}};

inline uint32_t Digits(const char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  return v;
}

// The fields packed most significant first: tick 20 bits, kind 4, first
// value 10, second value 10, channel 7 (51 bits). Numeric order of the key is
// the text order of regular lines.
inline uint64_t KeyOf(const char* t) {
  uint64_t k = Digits(t, 6);
  k = (k << 4) | Digits(t + 7, 1);
  k = (k << 10) | Digits(t + 9, 3);
  k = (k << 10) | Digits(t + 13, 3);
  k = (k << 7) | Digits(t + 17, 2);
  return k;
}

inline void PutDigits(char* p, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

inline void TextOf(uint64_t k, char* t) {
  PutDigits(t + 17, static_cast<uint32_t>(k & 0x7F), 2);
  k >>= 7;
  PutDigits(t + 13, static_cast<uint32_t>(k & 0x3FF), 3);
  k >>= 10;
  PutDigits(t + 9, static_cast<uint32_t>(k & 0x3FF), 3);
  k >>= 10;
  PutDigits(t + 7, static_cast<uint32_t>(k & 0xF), 1);
  k >>= 4;
  PutDigits(t, static_cast<uint32_t>(k), 6);
  for (const auto& [at, c] : kSepAt) t[at] = c;
}

}  // namespace

void EventList::clear() {
  lines_.clear();
  others_.clear();
  sorted_ = true;
}

bool EventList::isRegular(std::string_view line) {
  if (line.size() != kLineLen) return false;
  for (int at : kDigitAt) {
    if (line[static_cast<std::size_t>(at)] < '0' || line[static_cast<std::size_t>(at)] > '9')
      return false;
  }
  for (const auto& [at, c] : kSepAt) {
    if (line[static_cast<std::size_t>(at)] != c) return false;
  }
  return true;
}

void EventList::add(std::string_view line) {
  line = line.substr(0, kMaxLine);
  Rec r;
  if (isRegular(line)) {
    std::memcpy(r.text, line.data(), kLineLen);
  } else {
    const auto index = static_cast<uint64_t>(others_.size());
    others_.emplace_back(line);
    r.text[0] = '\0';
    std::memcpy(r.text + 1, &index, sizeof index);
  }
  if (sorted_ && !lines_.empty() && view(r) < view(lines_.back())) sorted_ = false;
  lines_.push_back(r);
}

std::string_view EventList::view(const Rec& r) const {
  if (r.text[0] != '\0') return {r.text, kLineLen};
  uint64_t index = 0;
  std::memcpy(&index, r.text + 1, sizeof index);
  return others_[static_cast<std::size_t>(index)];
}

int EventList::count() const {
  return static_cast<int>(lines_.size());
}

std::string_view EventList::line(int index) const {
  sortIfNeeded();
  if (index < 0 || index >= count()) return {};
  return view(lines_[static_cast<std::size_t>(index)]);
}

std::size_t EventList::memoryBytes() const {
  std::size_t bytes = lines_.capacity() * sizeof(Rec) + others_.capacity() * sizeof(std::string);
  for (const std::string& s : others_) bytes += s.capacity() > 15 ? s.capacity() + 1 : 0;
  return bytes;
}

void EventList::sortIfNeeded() const {
  if (sorted_) return;
  if (others_.empty()) {
    radixSort();
  } else {
    textSort();
  }
  sorted_ = true;
}

// Equal lines are indistinguishable, so the sort need not be stable.
void EventList::textSort() const {
  std::sort(lines_.begin(), lines_.end(),
            [this](const Rec& a, const Rec& b) { return view(a) < view(b); });
}

// LSD radix sort of the packed keys, four passes of 13 bits, then the lines
// are written back from the sorted keys.
void EventList::radixSort() const {
  constexpr int kBits = 13;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  const std::size_t n = lines_.size();
  std::vector<uint64_t> keys(n);
  std::vector<uint64_t> tmp(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = KeyOf(lines_[i].text);
  std::vector<std::size_t> counts(kBuckets);
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = pass * kBits;
    std::fill(counts.begin(), counts.end(), 0);
    for (uint64_t k : keys) ++counts[(k >> shift) & (kBuckets - 1)];
    if (counts[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;  // one bucket: nothing moves
    std::size_t sum = 0;
    for (std::size_t& c : counts) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (uint64_t k : keys) tmp[counts[(k >> shift) & (kBuckets - 1)]++] = k;
    keys.swap(tmp);
  }
  for (std::size_t i = 0; i < n; ++i) TextOf(keys[i], lines_[i].text);
}
