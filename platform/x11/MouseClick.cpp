#include "platform/x11/MouseClick.h"

namespace {
class NoClicker : public LeftClicker {
 public:
  void ClickLeft() override {}
};
}  // namespace

std::unique_ptr<LeftClicker> MakeLeftClicker() {
  return std::make_unique<NoClicker>();
}
