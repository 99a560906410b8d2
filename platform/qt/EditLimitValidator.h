#pragma once

#include <QValidator>

class QLineEdit;

// What the user may type into an edit: at most `limit` characters (0: no
// limit) and, for digits-only edits, nothing but digits. It judges typing
// only, so a longer text that the program puts into the field shows whole,
// and deleting from such a text stays possible.
class EditLimitValidator : public QValidator {
 public:
  EditLimitValidator(QLineEdit* edit, bool digitsOnly);

  void setLimit(int chars) { limit_ = chars; }
  int limit() const { return limit_; }

  State validate(QString& input, int& pos) const override;

 private:
  bool digitsOnly_;
  qsizetype shown_;
  int limit_ = 0;
};
