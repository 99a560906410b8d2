#pragma once

// A left mouse click where the pointer stands: press, 45 ms, release.
class LeftClicker {
 public:
  virtual ~LeftClicker() = default;
  virtual void ClickLeft() = 0;
};
