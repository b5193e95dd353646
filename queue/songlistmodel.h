// The song list as the main window's list view shows it: a Qt table model
// over the song queue (queue/songqueue.h), with the six columns of the
// list: "NO" (the entry's number), "Table", "Song Title" (red once the
// song was played), the path (a column of no width: there but not seen)
// and two that stay empty. Read-only: every change goes through the queue,
// and the model follows its signals.
#pragma once

#include "queue/songqueue.h"

#include <QAbstractTableModel>

#include <vector>

namespace melvora::queue {

enum SongListColumn { kNumberColumn = 0, kTableColumn = 1, kTitleColumn = 2, kPathColumn = 3, kSongListColumns = 6 };

struct SongListColumnSpec {
  QString header;
  int widthTwips;
};
// Headers and design widths, left to right.
std::vector<SongListColumnSpec> songListColumns();

class SongListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SongListModel(SongQueue& songs, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  SongQueue& songs_;
};

}  // namespace melvora::queue
