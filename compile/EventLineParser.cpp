#include "compile/EventLineParser.h"

#include <cstddef>
#include <limits>

namespace {

constexpr std::size_t kNoWidth = std::numeric_limits<std::size_t>::max();

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A small reader over the line that converts one decimal field at a time.
class FieldReader {
 public:
  explicit FieldReader(std::string_view s) : s_(s) {}

  // One "%d"-style conversion of at most `width` characters (white space
  // before the number does not count). Values beyond the 32-bit range
  // saturate, as an out-of-range kind is rejected later anyway.
  bool number(std::size_t width, int32_t& value) {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    std::size_t used = 0;
    bool negative = false;
    if (pos_ < s_.size() && used < width && (s_[pos_] == '+' || s_[pos_] == '-')) {
      negative = s_[pos_] == '-';
      ++pos_;
      ++used;
    }
    int64_t v = 0;
    std::size_t digits = 0;
    while (pos_ < s_.size() && used < width && IsDigit(s_[pos_])) {
      if (v <= std::numeric_limits<int32_t>::max()) v = v * 10 + (s_[pos_] - '0');
      ++pos_;
      ++used;
      ++digits;
    }
    if (digits == 0) return false;
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
    value = static_cast<int32_t>(v);
    return true;
  }

  // A literal character of the format must come next, exactly.
  bool literal(char c) {
    if (pos_ >= s_.size() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ParseEventLine(std::string_view line, EventLineFields& out) {
  FieldReader r(line);
  return r.number(6, out.tick) && r.literal(':') && r.number(kNoWidth, out.kind) &&
         r.literal(':') && r.number(3, out.value1) && r.literal(';') && r.number(3, out.value2) &&
         r.literal(';') && r.number(2, out.channel);
}
