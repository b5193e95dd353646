// The Rotation window's list: the tables waiting to sing, in turn order
// (queue/rotation.h), one row each: its place, the table, its next song
// ("(repeat)" when the table sang it or queued it earlier tonight), the
// key that song starts in, how many songs the table has sung tonight, and
// the estimated wait ("~" when a length ahead of it is unknown and counted
// as the night's typical song). A song that will not play (it did not
// start, or its file was found wrong) is marked, with why in its tooltip; a
// table whose songs all will not play waits "passed over". Read afresh from
// the rotation at every change of it, of a song's length or of the song now
// playing: while the same tables wait in the same order only the cells
// change, so the rows, the host's selection and a click under way stay;
// otherwise the rows are made anew and the window selects the same table
// again (tableKeyAt()).
#pragma once

#include "queue/rotation.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

namespace melvora::console {

// Why a waiting song will not play ("Did not play: …", "Will not play: …"),
// "" when nothing is known against it.
QString songProblemText(const queue::QueuedSong& song);
// The Rotation window's line for the waiting songs that will not play: the
// first with its table and why, and how many more; "" when none.
QString songsProblemLine(const queue::SongQueue& songs, const std::function<QString(const queue::QueuedSong&)>& title);

class RotationModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { PlaceColumn, TableColumn, SongColumn, KeyColumn, SungColumn, WaitColumn, ColumnCount };

  // The length of a song, when known; the key a song starts in and whether
  // that is the one the table sang it in last time; how long the song now
  // playing has left (nothing when none plays).
  struct Sources {
    std::function<std::optional<double>(const queue::QueuedSong&)> length;
    std::function<std::pair<int, bool>(const queue::QueuedSong&)> startKey;
    std::function<std::optional<double>()> remainingNow;
    // What the host calls the song ("Queen – Bohemian Rhapsody").
    std::function<QString(const queue::QueuedSong&)> title;
  };

  RotationModel(queue::Rotation& rotation, queue::SongQueue& songs, Sources sources, QObject* parent = nullptr);

  // Reads the rotation again.
  void refresh();
  const std::vector<queue::Turn>& turns() const { return turns_; }
  QString tableKeyAt(int row) const;
  int rowOfTable(const QString& key) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  queue::Rotation& rotation_;
  queue::SongQueue& songs_;
  Sources sources_;
  std::vector<queue::Turn> turns_;
  std::vector<std::optional<double>> waits_;
  std::vector<bool> repeats_;    // the table asked for its next song earlier tonight
  std::vector<bool> estimated_;  // a wait reckoned with a typical song's length
};

}  // namespace melvora::console
