#include "platform/qt/DialogWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "ui/DialogTemplate.h"

DialogWidget::DialogWidget(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {}

void DialogWidget::quit() {
  quitting_ = true;
  done(QDialog::Accepted);
}

// The Escape key.
void DialogWidget::reject() {
  if (quitting_) {
    QDialog::reject();
    return;
  }
  if (onCancel_) onCancel_();
}

// The close box and Alt+F4.
void DialogWidget::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  event->ignore();
  if (onCancel_) onCancel_();
}

// Enter clicks the push button that has the focus and nothing else; Escape
// goes to reject().
void DialogWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && button->isEnabled() && button->isVisible()) button->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Where the window system leaves a minimised window to the program, it shows
// the icon centred in the client area.
void DialogWidget::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
  const IconPos at = CentreIcon(width(), height(), side, side);
  windowIcon().paint(&p, at.x, at.y, side, side);
}
