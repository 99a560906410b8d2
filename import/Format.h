#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

// printf-style formatting into a string as long as the text needs; the
// compiler checks the arguments against the format.
[[gnu::format(printf, 1, 2)]] inline std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  return text;
}
