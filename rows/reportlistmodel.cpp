/*
 * Presents a RowStore as a flat Qt table. published_ counts the rows views have been told of, so
 * appends inside a batch are announced together. Cell colours are kept in a separate hash keyed by
 * row and column. Display text turns kept-byte names into their readable form.
 */
#include "rows/reportlistmodel.h"

#include "common/pathcodec.h"

namespace melvora {

namespace {

// Row in the high 32 bits and column in the low 32, so each pair gets its own key.
quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

}  // namespace

ReportListModel::ReportListModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), rows_(int(columns_.size())) {}

ReportListModel::~ReportListModel() = default;

int ReportListModel::addRow(std::initializer_list<QStringView> cells) {
  const int row = rows_.append(cells);
  announceAppended();
  return row;
}

void ReportListModel::announceAppended() {
  // Store rows past published_ are unknown to views. With 10 published and 15 stored, model rows
  // 10–14 (store rows 11–15) are inserted in one call.
  if (batchDepth_ > 0 || rows_.count() <= published_) return;
  beginInsertRows(QModelIndex(), published_, rows_.count() - 1);
  published_ = rows_.count();
  endInsertRows();
}

void ReportListModel::setText(int row, int column, QStringView text) {
  if (row < 1 || row > count() || column < 0 || column >= int(columns_.size())) return;
  rows_.setText(row, column, text);
  // Only rows views already know are reported; unpublished ones reach them when announced.
  if (row <= published_) {
    const QModelIndex at = index(row - 1, column);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
  }
}

void ReportListModel::clear() {
  beginResetModel();
  rows_.clear();
  colors_.clear();
  published_ = 0;
  endResetModel();
}

void ReportListModel::setCellColor(int row, int column, const QColor& color) {
  if (row < 1 || row > count() || column < 0 || column >= int(columns_.size())) return;
  if (color.isValid())
    colors_.insert(cellKey(row, column), color);
  else
    colors_.remove(cellKey(row, column));
  if (row <= published_) {
    const QModelIndex at = index(row - 1, column);
    Q_EMIT dataChanged(at, at, {Qt::ForegroundRole});
  }
}

QColor ReportListModel::cellColor(int row, int column) const {
  // Quick exit for the usual list with no colours.
  if (colors_.isEmpty()) return QColor();
  return colors_.value(cellKey(row, column));
}

void ReportListModel::beginBatch() { ++batchDepth_; }

void ReportListModel::endBatch() {
  // An unmatched endBatch is ignored, and nested batches announce only when the outermost one
  // ends.
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  announceAppended();
}

// Rows appended mid-batch stay hidden from views until they are announced.
int ReportListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : published_; }

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= published_) return {};
  // A name kept byte for byte (not UTF-8) shows in its readable form; text()
  // gives the exact one.
  if (role == Qt::DisplayRole) {
    // Model rows are 0-based and the store's rows 1-based.
    QString shown = text(index.row() + 1, index.column());
    return hasKeptBytes(shown) ? displayPath(shown) : shown;
  }
  if (role == Qt::ForegroundRole) {
    QColor color = cellColor(index.row() + 1, index.column());
    if (color.isValid()) return color;
  }
  return {};
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
    return columns_[section].header;
  return {};
}

}  // namespace melvora
