/*
 * Table model for report lists whose public row numbers start at 1, while Qt's model indices start
 * at 0. Texts live in one vector per row, colours in a hash keyed by row and column. Between
 * beginBatch and endBatch, added rows are stored unannounced and rowCount keeps reporting the
 * count from before the batch, until the outermost endBatch resets the model.
 */
#include "platform/controls/reportlistmodel.h"

#include "common/appinfo.h"

#include <QHash>

namespace melvora {

// First, plain storage: one QString per cell. Replaced by a compact store.
struct ReportListModel::Storage {
  std::vector<std::vector<QString>> rows;
  QHash<quint64, QColor> colors;
};

namespace {
// Row in the high 32 bits, column in the low: row 2, column 3 gives (2 << 32) | 3. Callers pass
// the 1-based row.
quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
}  // namespace

ReportListModel::ReportListModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), storage_(std::make_unique<Storage>()) {}

ReportListModel::~ReportListModel() = default;

int ReportListModel::count() const { return static_cast<int>(storage_->rows.size()); }

int ReportListModel::addRow(std::initializer_list<QStringView> cells) {
  const int row = count();
  // Inside a batch the insertion is not announced; endBatch covers it.
  if (batchDepth_ == 0) beginInsertRows(QModelIndex(), row, row);
  std::vector<QString> texts(columns_.size());
  std::size_t i = 0;
  for (QStringView cell : cells) {
    // Each row holds one text per column: extra cells are dropped and missing ones stay empty.
    if (i >= texts.size()) break;
    texts[i++] = cell.toString();
  }
  storage_->rows.push_back(std::move(texts));
  if (batchDepth_ == 0) endInsertRows();
  return row + 1;
}

void ReportListModel::setText(int row, int column, QStringView text) {
  if (row < 1 || row > count() || column < 0 || column >= int(columns_.size())) return;
  storage_->rows[row - 1][column] = text.toString();
  const QModelIndex at = index(row - 1, column);
  Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

QString ReportListModel::text(int row, int column) const {
  if (row < 1 || row > count() || column < 0 || column >= int(columns_.size())) return QString();
  return storage_->rows[row - 1][column];
}

void ReportListModel::clear() {
  beginResetModel();
  storage_->rows.clear();
  storage_->colors.clear();
  endResetModel();
}

void ReportListModel::setCellColor(int row, int column, const QColor& color) {
  if (row < 1 || row > count()) return;
  storage_->colors.insert(cellKey(row, column), color);
  const QModelIndex at = index(row - 1, column);
  Q_EMIT dataChanged(at, at, {Qt::ForegroundRole});
}

QColor ReportListModel::cellColor(int row, int column) const {
  return storage_->colors.value(cellKey(row, column));
}

void ReportListModel::beginBatch() {
  // Only the outermost beginBatch records where the batch starts; nested calls just deepen the
  // count.
  if (batchDepth_++ == 0) batchFirstRow_ = count();
}

void ReportListModel::endBatch() {
  // An unmatched endBatch does nothing; only the call closing the outermost batch reaches the
  // reset.
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  const int last = count() - 1;
  if (last >= batchFirstRow_) {
    // Rows are already stored; announce them as one insertion.
    beginResetModel();
    endResetModel();
  }
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || batchDepth_ > 0 ? (parent.isValid() ? 0 : batchFirstRow_) : count();
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return text(index.row() + 1, index.column());
  if (role == Qt::ForegroundRole) {
    QColor color = cellColor(index.row() + 1, index.column());
    // Unset cells give an invalid QColor and so no foreground.
    if (color.isValid()) return color;
  }
  return {};
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
    return columns_[section].header;
  return {};
}

std::size_t ReportListModel::storageBytes() const {
  std::size_t bytes = 0;
  for (const auto& row : storage_->rows) {
    // Estimates bytes from the vector header, one QString slot per column and each cell's reserved
    // characters (a cell of capacity 5 adds 5 × 2 = 10); colours are not counted.
    bytes += sizeof(row) + row.size() * sizeof(QString);
    for (const auto& cell : row) bytes += cell.capacity() * sizeof(QChar);
  }
  return bytes;
}

}  // namespace melvora
