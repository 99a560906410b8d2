#include "platform/qt/QtPostToDialog.h"

#include <QCoreApplication>
#include <QMetaObject>

PostToDialog MakeQtPoster() {
  return [](std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !fn) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
  };
}
