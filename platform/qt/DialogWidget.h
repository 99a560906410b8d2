#pragma once

#include <QDialog>
#include <functional>

// The dialog's top-level window. The Escape key, the close box and Alt+F4
// only report a cancel, which changes nothing: the window closes only
// through quit().
class DialogWidget : public QDialog {
 public:
  explicit DialogWidget(QWidget* parent = nullptr);

  void setCancelHandler(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }
  void quit();
  bool quitting() const { return quitting_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onCancel_;
  bool quitting_ = false;
};
