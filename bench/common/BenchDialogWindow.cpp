/*
 * An id that was never set reads as empty text, disabled and unchecked. The list calls ignore the
 * control id, so every list shares one vector.
 */
#include "bench/common/BenchDialogWindow.h"

std::string BenchDialogWindow::text(int id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}
bool BenchDialogWindow::isEnabled(int id) const {
  auto it = enabled_.find(id);
  return it != enabled_.end() && it->second;
}
bool BenchDialogWindow::isChecked(int id) const {
  auto it = checked_.find(id);
  return it != checked_.end() && it->second;
}
int BenchDialogWindow::listAddString(int, const std::string& line) {
  devices_.push_back(line);
  return static_cast<int>(devices_.size()) - 1;
}
std::string BenchDialogWindow::listText(int, int index) const {
  // Indexes out of range, -1 included, give empty text.
  if (index < 0 || index >= static_cast<int>(devices_.size())) return {};
  return devices_[static_cast<std::size_t>(index)];
}
