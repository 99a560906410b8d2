/*
 * Shows a ListSource as a flat list model: setSource and refresh both reset the model and store
 * the source's count in rows_, which rowCount reports, while data reads each line only when the
 * view asks and converts it as Latin-1.
 */
#include "platform/qt/ListSourceModel.h"

void ListSourceModel::setSource(const ListSource* source) {
  beginResetModel();
  source_ = source;
  rows_ = source_ ? source_->count() : 0;
  endResetModel();
}

void ListSourceModel::refresh() {
  beginResetModel();
  rows_ = source_ ? source_->count() : 0;
  endResetModel();
}

int ListSourceModel::rowCount(const QModelIndex& parent) const {
  // The list has no children, so any valid parent gets zero rows.
  return parent.isValid() ? 0 : rows_;
}

QVariant ListSourceModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !source_ || !index.isValid()) return {};
  // The source may have shrunk since the last refresh.
  if (index.row() >= source_->count()) return {};
  const std::string_view line = source_->line(index.row());
  return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}
