/*
 * Keeps a copy of the board's request list for a table view and brings it up to date by comparing
 * revisions. The constructor's timer checks the board's revision every kPollMs and calls refresh()
 * only when it differs; refresh() either reports changed states as one span and appends new rows,
 * or resets the whole model when the old rows are no longer a prefix, by id, of the board's list.
 * data() and headerData() turn a request into the five columns' texts, with decided rows gray and
 * waiting ones bold; the counts and rowOf scan rows_ from the start.
 */
#include "requests/requestsmodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace melvora::requests {

RequestsModel::RequestsModel(RequestBoard& board, QObject* parent) : QAbstractTableModel(parent), board_(board) {
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] {
    if (board_.revision() != revision_) refresh();
  });
  poll_->start();
  // The revision is read before the list is copied: a change landing between the two leaves
  // revision_ older than rows_, so the next tick refreshes once more instead of missing it.
  revision_ = board_.revision();
  rows_ = *board_.requestList();
}

int RequestsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RequestsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RequestsModel::data(const QModelIndex& index, int role) const {
  // An index past rows_ gets an empty value instead of reading out of range.
  if (!index.isValid() || index.row() >= int(rows_.size())) return QVariant();
  const GuestRequest& r = rows_[std::size_t(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case TimeColumn: return r.at.toLocalTime().toString(QStringLiteral("HH:mm"));
      case TableColumn: return r.walkIn ? QStringLiteral("walk-in") : r.table;
      case GuestColumn: return r.guest;
      case SongColumn: return r.display;
      // The state switch has no default: a state it does not name falls through to the empty value
      // at the end.
      case StateColumn:
        switch (r.state) {
          case RequestState::Waiting: return QStringLiteral("waiting");
          case RequestState::Accepted: return QStringLiteral("accepted");
          case RequestState::Rejected: return QStringLiteral("rejected");
        }
    }
  }
  // A decided row is gray in every column; a waiting one is bold instead.
  if (role == Qt::ForegroundRole && r.state != RequestState::Waiting) return QBrush(QColor(Qt::gray));
  if (role == Qt::FontRole && r.state == RequestState::Waiting) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  return QVariant();
}

QVariant RequestsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case TimeColumn: return QStringLiteral("Time");
    case TableColumn: return QStringLiteral("Table");
    case GuestColumn: return QStringLiteral("Guest");
    case SongColumn: return QStringLiteral("Artist – Title");
    case StateColumn: return QStringLiteral("State");
  }
  return QVariant();
}

int RequestsModel::waitingCount() const {
  return int(std::count_if(rows_.begin(), rows_.end(), [](const GuestRequest& r) { return r.state == RequestState::Waiting; }));
}

int RequestsModel::waitingWalkIns() const {
  return int(std::count_if(rows_.begin(), rows_.end(),
                           [](const GuestRequest& r) { return r.walkIn && r.state == RequestState::Waiting; }));
}

int RequestsModel::rowOf(quint64 id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return int(i);
  return -1;
}

void RequestsModel::refresh() {
  revision_ = board_.revision();
  const std::shared_ptr<const std::vector<GuestRequest>> list = board_.requestList();
  const std::vector<GuestRequest>& now = *list;
  // The usual change: the same rows, some decided, new ones at the end.
  const bool extends = now.size() >= rows_.size() &&
                       std::equal(rows_.begin(), rows_.end(), now.begin(),
                                  [](const GuestRequest& a, const GuestRequest& b) { return a.id == b.id; });
  // Ids compare the prefix: rows 1,2,3 against 1,2,3,4 extend; against 2,3 or 1,5,3 they do not,
  // and the model resets with the board's copy.
  if (!extends) {
    beginResetModel();
    rows_ = now;
    endResetModel();
    return;
  }
  // Hundreds decided at once are one signal: the view repaints once.
  std::optional<std::size_t> first;
  std::size_t last = 0;
  // Only the state is copied into an existing row; its other fields keep the values first read. If
  // rows 2 and 7 changed, one dataChanged covers rows 2 to 7 in all columns, unchanged rows 3 to 6
  // included.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].state == now[i].state) continue;
    rows_[i].state = now[i].state;
    if (!first) first = i;
    last = i;
  }
  if (first) Q_EMIT dataChanged(index(int(*first), 0), index(int(last), ColumnCount - 1));
  // New rows are the board's tail: with 10 rows and 13 on the board, rows 10 to 12 are announced
  // and copied.
  if (now.size() > rows_.size()) {
    beginInsertRows(QModelIndex(), int(rows_.size()), int(now.size()) - 1);
    rows_.insert(rows_.end(), now.begin() + std::ptrdiff_t(rows_.size()), now.end());
    endInsertRows();
  }
}

}  // namespace melvora::requests
