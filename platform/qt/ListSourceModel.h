#pragma once

#include <QAbstractListModel>

#include "import/ListSource.h"

// A list view's rows read straight from a ListSource: the view asks only for
// the lines it shows, so a list of a million lines costs no widget per line.
// The source changes behind the model's back; refresh() makes the view read
// it again.
class ListSourceModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void setSource(const ListSource* source);
  const ListSource* source() const { return source_; }
  void refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const ListSource* source_ = nullptr;
  int rows_ = 0;  // the count the view was last told
};
