// The Requests window's list as a model: every request of the board in the
// order they came, with its time, table, guest's name, song and state.
// Follows the board: new requests are rows inserted, decisions rows changed
// (many decided at once are one change of the span they cover); anything
// else (a new night) resets the rows. Texts are plain
// (a guest's markup is shown as the characters typed).
//
// The GUI thread's. It looks at the board every kPollMs and reads it when
// it changed (once for a burst of changes; the server's threads post
// nothing to the window); refresh() reads it at once.
#pragma once

#include "requests/requestboard.h"

#include <QAbstractTableModel>

class QTimer;

#include <vector>

namespace melvora::requests {

class RequestsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { TimeColumn, TableColumn, GuestColumn, SongColumn, StateColumn, ColumnCount };

  explicit RequestsModel(RequestBoard& board, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const GuestRequest& at(int row) const { return rows_.at(std::size_t(row)); }
  int waitingCount() const;
  int waitingWalkIns() const;
  // The row of the request `id`, or -1.
  int rowOf(quint64 id) const;

  void refresh();

  static constexpr int kPollMs = 50;

 private:
  QTimer* poll_ = nullptr;
  quint64 revision_ = 0;
  RequestBoard& board_;
  std::vector<GuestRequest> rows_;
};

}  // namespace melvora::requests
