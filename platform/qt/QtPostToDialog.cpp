#include "platform/qt/QtPostToDialog.h"

#include <QSocketNotifier>

namespace {
class QtDialogWatch : public DialogWatch {
 public:
  void Watch(int fd, std::function<void()> ready) override {
    notifier_.reset();
    if (fd < 0 || !ready) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                     [ready = std::move(ready)] { ready(); });
  }

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};
}  // namespace

std::unique_ptr<DialogWatch> MakeQtPoster() {
  return std::make_unique<QtDialogWatch>();
}
