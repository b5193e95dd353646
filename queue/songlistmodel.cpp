/*
 * Adapts the SongQueue to a Qt table model by pairing each of the queue's about-to and done
 * signals with Qt's begin and end calls, so views follow inserts, removals, moves and resets. The
 * queue has to emit each about-to signal before it changes and the matching done signal after, or
 * Qt's row bookkeeping and the count disagree. Row numbers come from the row itself, so each
 * structural change also reports the number column of the shifted rows as changed.
 */
#include "queue/songlistmodel.h"

#include "common/pathcodec.h"

#include <QColor>
#include <QFont>

namespace melvora::queue {

std::vector<SongListColumnSpec> songListColumns() {
  // Widths are in twips; the last three columns have no header and a width of 0.
  return {{QStringLiteral("NO"), 500}, {QStringLiteral("Table"), 1200}, {QStringLiteral("Song Title"), 7000},
          {QString(), 0},              {QString(), 0},                  {QString(), 0}};
}

SongListModel::SongListModel(SongQueue& songs, QObject* parent) : QAbstractTableModel(parent), songs_(songs) {
  connect(&songs_, &SongQueue::aboutToAppend, this,
          [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
  connect(&songs_, &SongQueue::appended, this, [this] { endInsertRows(); });
  connect(&songs_, &SongQueue::aboutToReset, this, [this] { beginResetModel(); });
  connect(&songs_, &SongQueue::reset, this, [this] { endResetModel(); });
  connect(&songs_, &SongQueue::aboutToRemove, this, [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
  // Only when rows lie below the removed one.
  connect(&songs_, &SongQueue::removed, this, [this](int from) {
    endRemoveRows();
    // The rows below moved up a number.
    if (from < songs_.count()) Q_EMIT dataChanged(index(from, kNumberColumn), index(songs_.count() - 1, kNumberColumn));
  });
  // Qt counts a row moved down by the place before which it lands.
  connect(&songs_, &SongQueue::aboutToMove, this, [this](int from, int to) {
    // Moving row 2 to 5 gives Qt destination 6; moving 5 to 2 gives 2.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
  });
  connect(&songs_, &SongQueue::moved, this, [this](int from, int to) {
    endMoveRows();
    // Every number between the two places changed.
    Q_EMIT dataChanged(index(std::min(from, to), kNumberColumn), index(std::max(from, to), kNumberColumn));
  });
  connect(&songs_, &SongQueue::changed, this, [this](int row) {
    // A change inside a row refreshes all six of its columns.
    Q_EMIT dataChanged(index(row, 0), index(row, kSongListColumns - 1));
  });
}

// A flat table: a valid parent has no children.
int SongListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : songs_.count(); }

int SongListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSongListColumns; }

QVariant SongListModel::data(const QModelIndex& index, int role) const {
  // Guards against a row past the queue's end.
  if (!index.isValid() || index.row() >= songs_.count()) return {};
  const QueuedSong& song = songs_.at(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      // Numbers are 1-based and follow the row, not the song.
      case kNumberColumn: return QString::number(index.row() + 1);
      // Names kept byte for byte (not UTF-8) show in their readable form.
      case kTableColumn: return displayPath(song.table);
      case kTitleColumn: return displayPath(song.title);
      case kPathColumn: return displayPath(pathFromBytes(song.path));
      default: return QString();
    }
  }
  // A played song's title is red; its other columns get no colour.
  if (role == Qt::ForegroundRole && index.column() == kTitleColumn && song.played) return QColor(255, 0, 0);
  // A song that will not play is not a played one: another colour, and why
  // under the pointer.
  if (role == Qt::ForegroundRole && !song.played && !song.problem.isEmpty()) return QColor(176, 96, 0);
  // Italic marks a song that failed, whether or not it was played.
  if (role == Qt::FontRole && song.failed) {
    QFont italic;
    italic.setItalic(true);
    return italic;
  }
  // failed chooses between "did not play" and "will not play"; the problem text follows.
  if (role == Qt::ToolTipRole && !song.played && !song.problem.isEmpty())
    return song.failed ? QStringLiteral("Did not play: %1").arg(song.problem)
                       : QStringLiteral("Will not play: %1").arg(song.problem);
  return {};
}

QVariant SongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Built once, on the first call.
  static const std::vector<SongListColumnSpec> columns = songListColumns();
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns.size()))
    return columns[std::size_t(section)].header;
  return {};
}

}  // namespace melvora::queue
