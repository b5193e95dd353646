#include "console/rotationmodel.h"

#include "common/pathcodec.h"
#include "common/textrules.h"

#include <QColor>
#include <QFont>

#include <algorithm>

namespace melvora::console {

QString songProblemText(const queue::QueuedSong& song) {
  if (song.problem.isEmpty()) return {};
  return (song.failed ? QStringLiteral("Did not play: ") : QStringLiteral("Will not play: ")) + song.problem;
}

QString songsProblemLine(const queue::SongQueue& songs, const std::function<QString(const queue::QueuedSong&)>& title) {
  const queue::QueuedSong* first = nullptr;
  int count = 0;
  for (const queue::QueuedSong& song : songs.songs()) {
    if (song.played || song.problem.isEmpty()) continue;
    if (!first) first = &song;
    ++count;
  }
  if (!first) return {};
  const QString name = title ? title(*first) : displayPath(first->title);
  QString line = QStringLiteral("%1 \u00b7 %2: %3. Play Next passes it over; the table keeps its turn.")
                     .arg(tableText(displayPath(first->table)), name, songProblemText(*first));
  if (count > 1) line += QStringLiteral(" ") + countText(count - 1, u"more song", u"more songs") + QStringLiteral(" will not play.");
  return line;
}

RotationModel::RotationModel(queue::Rotation& rotation, queue::SongQueue& songs, Sources sources, QObject* parent)
    : QAbstractTableModel(parent), rotation_(rotation), songs_(songs), sources_(std::move(sources)) {
  refresh();
}

void RotationModel::refresh() {
  std::vector<queue::Turn> turns = rotation_.turns();
  std::vector<std::optional<double>> waits =
      queue::rotation::estimatedWaits(turns, songs_.songs(), sources_.length, sources_.remainingNow());
  const bool sameTables = turns.size() == turns_.size() &&
                          std::equal(turns.begin(), turns.end(), turns_.begin(),
                                     [](const queue::Turn& a, const queue::Turn& b) { return a.table == b.table; });
  if (!sameTables) {
    beginResetModel();
    turns_ = std::move(turns);
    waits_ = std::move(waits);
    endResetModel();
    return;
  }
  // The same tables in the same order (the song playing went on, a length
  // came in): the cells change, the rows and the host's selection stay.
  turns_ = std::move(turns);
  waits_ = std::move(waits);
  if (!turns_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(turns_.size()) - 1, ColumnCount - 1));
}

QString RotationModel::tableKeyAt(int row) const {
  if (row < 0 || row >= int(turns_.size())) return QString();
  return rotation_.state().tables.at(std::size_t(turns_[std::size_t(row)].table)).key;
}

int RotationModel::rowOfTable(const QString& key) const {
  for (int row = 0; row < int(turns_.size()); ++row)
    if (tableKeyAt(row) == key) return row;
  return -1;
}

int RotationModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(turns_.size()); }

int RotationModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RotationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(turns_.size())) return {};
  const queue::Turn& turn = turns_[std::size_t(index.row())];
  const queue::QueuedSong& song = songs_.at(turn.nextSong);
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case PlaceColumn: return QString::number(index.row() + 1);
      case TableColumn: return turn.held ? turn.name + QStringLiteral(" (held)") : turn.name;
      case SongColumn: return sources_.title ? sources_.title(song) : displayPath(song.title);
      case KeyColumn: {
        const auto [key, remembered] = sources_.startKey(song);
        return remembered ? semitonesText(key) + QStringLiteral(" (last time)") : semitonesText(key);
      }
      case SungColumn: return QString::number(turn.sung);
      case WaitColumn: {
        const std::optional<double> wait = waits_.at(std::size_t(index.row()));
        if (turn.held) return QStringLiteral("held");
        if (turn.blocked) return QStringLiteral("passed over");
        return wait ? clockText(*wait) : QStringLiteral("?");
      }
      default: return {};
    }
  }
  // A song that will not play is marked, with why under the pointer.
  if (role == Qt::ForegroundRole && index.column() == SongColumn && !song.problem.isEmpty())
    return QColor(176, 96, 0);
  if (role == Qt::ToolTipRole && index.column() == SongColumn && !song.problem.isEmpty())
    return songProblemText(song);
  if (role == Qt::FontRole && turn.held) {
    QFont italic;
    italic.setItalic(true);
    return italic;
  }
  if (role == Qt::TextAlignmentRole && index.column() != TableColumn && index.column() != SongColumn)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant RotationModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case PlaceColumn: return QStringLiteral("#");
    case TableColumn: return QStringLiteral("Table");
    case SongColumn: return QStringLiteral("Next Song");
    case KeyColumn: return QStringLiteral("Key");
    case SungColumn: return QStringLiteral("Sung");
    case WaitColumn: return QStringLiteral("Wait");
    default: return {};
  }
}

}  // namespace melvora::console
