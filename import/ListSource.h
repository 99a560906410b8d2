#pragma once

#include <string_view>

// A list's lines, read by index: what a list box shows without copying them.
// The event list is one; the window reads it through this interface only.
class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual int count() const = 0;
  virtual std::string_view line(int index) const = 0;
};
