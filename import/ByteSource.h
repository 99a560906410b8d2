#pragma once

#include <cstdint>
#include <span>

// The file's bytes, read one at a time. A read at or past the end yields 0xFF
// and does not move; a seek may go past the end, and reads there yield 0xFF.
// Nothing is ever read outside the bytes given.
class ByteSource {
 public:
  explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t get() { return pos_ < bytes_.size() ? bytes_[pos_++] : uint8_t{0xFF}; }
  uint64_t tell() const { return pos_; }
  void seek(uint64_t pos) { pos_ = pos; }
  void skip(uint64_t count) { pos_ += count; }  // positions stay far below 2^64
  uint64_t size() const { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t pos_ = 0;
};
