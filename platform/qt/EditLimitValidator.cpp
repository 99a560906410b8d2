#include "platform/qt/EditLimitValidator.h"

#include <QLineEdit>

EditLimitValidator::EditLimitValidator(QLineEdit* edit, bool digitsOnly)
    : QValidator(edit), digitsOnly_(digitsOnly), shown_(edit->text().size()) {
  // The length of the text the field shows, whoever put it there; the
  // validator judges a change against it.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t.size(); });
}

QValidator::State EditLimitValidator::validate(QString& input, int& /*pos*/) const {
  if (digitsOnly_) {
    for (const QChar c : input) {
      if (c < u'0' || c > u'9') return Invalid;
    }
  }
  if (limit_ > 0 && input.size() > limit_ && input.size() > shown_) return Invalid;
  return Acceptable;
}
