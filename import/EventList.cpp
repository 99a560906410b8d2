#include "import/EventList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "import/EventLine.h"

namespace {

// Field offsets of the regular layout "TTTTTT:K:AAA;BBB;CC;".
constexpr std::array<int, 15> kDigitAt{0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 14, 15, 17, 18};
constexpr std::array<std::pair<int, char>, 5> kSepAt{
    {{6, ':'}, {8, ':'}, {12, ';'}, {16, ';'}, {19, ';'}}};

bool IsRegular(std::string_view line) {
  if (line.size() != EventList::kLineLen) return false;
  for (int at : kDigitAt) {
    const char c = line[static_cast<std::size_t>(at)];
    if (c < '0' || c > '9') return false;
  }
  for (const auto& [at, c] : kSepAt) {
    if (line[static_cast<std::size_t>(at)] != c) return false;
  }
  return true;
}

uint32_t Digits(const char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  return v;
}

// The fields packed most significant first: tick 20 bits, kind 4, first
// value 10, second value 10, channel 7 (51 bits). For regular lines the
// numeric order of keys is the text order.
uint64_t Pack(uint32_t tick, uint32_t kind, uint32_t v1, uint32_t v2, uint32_t ch) {
  return ((((uint64_t{tick} << 4 | kind) << 10 | v1) << 10 | v2) << 7) | ch;
}

uint64_t KeyOf(const char* t) {
  return Pack(Digits(t, 6), Digits(t + 7, 1), Digits(t + 9, 3), Digits(t + 13, 3),
              Digits(t + 17, 2));
}

// Two digits at a time from a table.
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> p{};
  for (int i = 0; i < 100; ++i) {
    p[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    p[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return p;
}();

inline void Put2(char* p, uint32_t v) {
  std::memcpy(p, &kPairs[2 * v], 2);
}
inline void Put3(char* p, uint32_t v) {
  p[0] = static_cast<char>('0' + v / 100);
  Put2(p + 1, v % 100);
}

void TextOf(uint64_t k, char* t) {
  const auto ch = static_cast<uint32_t>(k & 0x7F);
  const auto v2 = static_cast<uint32_t>(k >> 7 & 0x3FF);
  const auto v1 = static_cast<uint32_t>(k >> 17 & 0x3FF);
  const auto kind = static_cast<uint32_t>(k >> 27 & 0xF);
  const auto tick = static_cast<uint32_t>(k >> 31);
  Put2(t, tick / 10000);
  Put2(t + 2, tick / 100 % 100);
  Put2(t + 4, tick % 100);
  t[6] = ':';
  t[7] = static_cast<char>('0' + kind);
  t[8] = ':';
  Put3(t + 9, v1);
  t[12] = ';';
  Put3(t + 13, v2);
  t[16] = ';';
  Put2(t + 17, ch);
  t[19] = ';';
}

// LSD radix sort, four passes of 13 bits over the 51-bit keys. The digit
// counts do not depend on the keys' order, so one read of the keys counts
// all four; a pass whose digit is the same for every key moves nothing and
// is skipped.
template <typename Keys>
void RadixSort(Keys& keys) {
  constexpr int kBits = 13;
  constexpr int kPasses = 4;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  constexpr uint64_t kMask = kBuckets - 1;
  const std::size_t n = keys.size();
  if (n < 2 || std::is_sorted(keys.begin(), keys.end())) return;
  // A short list: the bucket counts would cost more than they save. Counts
  // are 32 bits, so that all four fit in the cache.
  if (n < 4096 || n > UINT32_MAX) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::vector<uint32_t> counts(kPasses * kBuckets);
  for (const uint64_t k : keys) {
    for (int pass = 0; pass < kPasses; ++pass)
      ++counts[static_cast<std::size_t>(pass) * kBuckets + (k >> (pass * kBits) & kMask)];
  }
  bigbuffer::Array<uint64_t> tmp(n);
  uint64_t* src = keys.data();
  uint64_t* dst = tmp.get();
  for (int pass = 0; pass < kPasses; ++pass) {
    const int shift = pass * kBits;
    uint32_t* c = &counts[static_cast<std::size_t>(pass) * kBuckets];
    if (c[src[0] >> shift & kMask] == n) continue;
    uint32_t sum = 0;
    for (std::size_t d = 0; d < kBuckets; ++d) {
      const uint32_t here = c[d];
      c[d] = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) dst[c[src[i] >> shift & kMask]++] = src[i];
    std::swap(src, dst);
  }
  if (src != keys.data()) std::memcpy(keys.data(), src, n * sizeof(uint64_t));
}

}  // namespace

void EventList::clear() {
  keys_ = Keys();
  others_ = std::vector<std::string>();
  dropText();
  sorted_ = true;
}

void EventList::dropText() {
  text_.reset();
  written_ = std::vector<bool>();
  merged_ = std::vector<std::string_view>();
}

void EventList::reserve(std::size_t lines) {
  dropText();
  keys_.reserve(lines);
}

void EventList::add(std::string_view line) {
  line = line.substr(0, kMaxLine);
  dropText();
  if (IsRegular(line)) {
    keys_.push_back(KeyOf(line.data()));
  } else {
    others_.emplace_back(line);
  }
  sorted_ = false;
}

void EventList::addEvent(int32_t tick, int kind, int v1, int v2, int channel) {
  if (IsRegularLine(tick, kind, v1, v2, channel)) {
    dropText();
    keys_.push_back(Pack(static_cast<uint32_t>(tick), static_cast<uint32_t>(kind),
                         static_cast<uint32_t>(v1), static_cast<uint32_t>(v2),
                         static_cast<uint32_t>(channel)));
    sorted_ = false;
    return;
  }
  char text[32];
  add({text, FormatEventLine(text, tick, kind, v1, v2, channel)});
}

int EventList::count() const {
  return static_cast<int>(keys_.size() + others_.size());
}

std::string_view EventList::line(int index) const {
  sortIfNeeded();
  if (index < 0 || index >= count()) return {};
  const auto i = static_cast<std::size_t>(index);
  if (!merged_.empty()) return merged_[i];
  writeBlock(i / kBlockLines);
  return {&text_[i * kLineLen], kLineLen};
}

void EventList::writeBlock(std::size_t b) const {
  if (written_[b]) return;
  const std::size_t end = std::min(keys_.size(), (b + 1) * kBlockLines);
  for (std::size_t i = b * kBlockLines; i < end; ++i) TextOf(keys_[i], &text_[i * kLineLen]);
  written_[b] = true;
}

void EventList::sortIfNeeded() const {
  if (sorted_) return;
  // Everything is collected in keys_ and others_ here (adds drop the text).
  RadixSort(keys_);
  const std::size_t regular = keys_.size();
  // The text's pages are mapped as its blocks are written.
  text_ = bigbuffer::Array<char>(regular * kLineLen);
  written_.assign((regular + kBlockLines - 1) / kBlockLines, false);
  if (!others_.empty()) {
    for (std::size_t b = 0; b < written_.size(); ++b) writeBlock(b);
    // Equal lines are indistinguishable, so no sort here need be stable.
    std::sort(others_.begin(), others_.end());
    merged_.reserve(regular + others_.size());
    std::size_t r = 0, o = 0;
    while (r < regular || o < others_.size()) {
      const std::string_view text =
          r < regular ? std::string_view(&text_[r * kLineLen], kLineLen) : std::string_view();
      if (r < regular && (o == others_.size() || text <= others_[o])) {
        merged_.push_back(text);
        ++r;
      } else {
        merged_.push_back(others_[o++]);
      }
    }
  }
  sorted_ = true;
}
