/*
 * Builds the Rotation window's rows from a queue::Rotation and the SongQueue, alongside two free
 * functions that word why waiting songs will not play. refresh() copies the turns and reckons each
 * wait through queue::rotation::estimatedWaits. It fills unknown waits in a second pass with the
 * night's median length, then marks repeat requests. It then either resets the model or only
 * reports changed cells. data() combines these cached vectors with the live song queue, so the
 * cells follow the rotation only as far as the last refresh() call.
 */
#include "console/rotationmodel.h"

#include "common/pathcodec.h"
#include "common/textrules.h"

#include <QColor>
#include <QFont>
#include <QHash>

#include <algorithm>

namespace melvora::console {

// Empty when nothing is known against the song; failed picks the past or the future wording.
QString songProblemText(const queue::QueuedSong& song) {
  if (song.problem.isEmpty()) return {};
  return (song.failed ? QStringLiteral("Did not play: ") : QStringLiteral("Will not play: ")) + song.problem;
}

// Played songs are skipped; the first remaining song with a problem is named and the rest counted,
// so three such songs end with " 2 more songs will not play."
QString songsProblemLine(const queue::SongQueue& songs, const std::function<QString(const queue::QueuedSong&)>& title) {
  const queue::QueuedSong* first = nullptr;
  int count = 0;
  for (const queue::QueuedSong& song : songs.songs()) {
    if (song.played || song.problem.isEmpty()) continue;
    if (!first) first = &song;
    ++count;
  }
  if (!first) return {};
  // Without a title function, the stored title's display path stands in.
  const QString name = title ? title(*first) : displayPath(first->title);
  QString line = QStringLiteral("%1 \u00b7 %2: %3. Play Next passes it over; the table keeps its turn.")
                     .arg(tableTitle(displayPath(first->table)), name, songProblemText(*first));
  if (count > 1) line += QStringLiteral(" ") + countText(count - 1, u"more song", u"more songs") + QStringLiteral(" will not play.");
  return line;
}

RotationModel::RotationModel(queue::Rotation& rotation, queue::SongQueue& songs, Sources sources, QObject* parent)
    : QAbstractTableModel(parent), rotation_(rotation), songs_(songs), sources_(std::move(sources)) {
  // Fills the cached vectors before any view asks for them.
  refresh();
}

namespace {

// The night's typical song: the middle of the lengths known of the songs
// sung and waiting tonight (one long medley does not move it); nothing when
// none is known.
std::optional<double> typicalLength(const std::vector<queue::QueuedSong>& songs,
                                    const std::function<std::optional<double>(const queue::QueuedSong&)>& lengthOf) {
  // Median by nth_element: lengths 180, 200, 240, 600 put 240 at middle index 2; the largest
  // before it is 200, so the result is 220. An odd count takes the middle alone.
  std::vector<double> known;
  for (const queue::QueuedSong& song : songs)
    if (const std::optional<double> length = lengthOf(song)) known.push_back(*length);
  if (known.empty()) return std::nullopt;
  const std::size_t middle = known.size() / 2;
  std::nth_element(known.begin(), known.begin() + std::ptrdiff_t(middle), known.end());
  if (known.size() % 2 == 1) return known[middle];
  const double above = known[middle];
  // After nth_element nothing before middle is larger, so their maximum is the lower middle value.
  return (*std::max_element(known.begin(), known.begin() + std::ptrdiff_t(middle)) + above) / 2.0;
}

// For each of `turns`, whether its table asked for its next song before
// tonight: the same file sung by it, or queued by it ahead of this one.
std::vector<bool> repeatedSongs(const std::vector<queue::Turn>& turns, const std::vector<queue::QueuedSong>& songs,
                                const std::vector<queue::RotationTable>& tables) {
  std::vector<bool> repeats(turns.size(), false);
  // Only songs with a next song's file are worth recognising their table.
  QHash<QByteArray, std::vector<std::size_t>> turnsOfFile;
  // Turns are grouped by their next song's path so each queued song is checked only against turns
  // wanting the same file.
  for (std::size_t t = 0; t < turns.size(); ++t) turnsOfFile[songs.at(std::size_t(turns[t].nextSong)).path].push_back(t);
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const auto found = turnsOfFile.constFind(songs[i].path);
    if (found == turnsOfFile.constEnd()) continue;
    QString key;
    for (const std::size_t t : *found) {
      const std::size_t next = std::size_t(turns[t].nextSong);
      // Skips the next song itself and unplayed songs after it; what is left was played, or queued
      // ahead of it.
      if (i == next || (!songs[i].played && i > next)) continue;
      // The song's table key is worked out at most once, and only when a turn needs it.
      if (key.isNull()) key = tableKey(songs[i].table);
      if (key == tables.at(std::size_t(turns[t].table)).key) repeats[t] = true;
    }
  }
  return repeats;
}

}  // namespace

void RotationModel::refresh() {
  std::vector<queue::Turn> turns = rotation_.turns();
  // The first pass leaves nullopt where a length ahead is unknown.
  const std::optional<double> remainingNow = sources_.remainingNow();
  std::vector<std::optional<double>> waits =
      queue::rotation::estimatedWaits(turns, songs_.songs(), sources_.length, remainingNow);
  // Where a length is unknown the wait goes on with the night's typical
  // song, and says it is estimated.
  std::vector<bool> estimated(waits.size(), false);
  // The second pass runs only when some wait is unknown and a typical length exists; it fills only
  // the waits the first pass lacked and flags them as estimated.
  if (std::find(waits.begin(), waits.end(), std::nullopt) != waits.end()) {
    if (const std::optional<double> typical = typicalLength(songs_.songs(), sources_.length)) {
      const auto lengthOrTypical = [&](const queue::QueuedSong& song) -> std::optional<double> {
        return sources_.length(song).value_or(*typical);
      };
      const std::vector<std::optional<double>> guessed =
          queue::rotation::estimatedWaits(turns, songs_.songs(), lengthOrTypical, remainingNow);
      for (std::size_t i = 0; i < waits.size(); ++i)
        if (!waits[i] && guessed[i]) {
          waits[i] = guessed[i];
          estimated[i] = true;
        }
    }
  }
  // Rows stay when the same tables stand in the same order; any other change resets the model, and
  // views lose their selection.
  const bool sameTables = turns.size() == turns_.size() &&
                          std::equal(turns.begin(), turns.end(), turns_.begin(),
                                     [](const queue::Turn& a, const queue::Turn& b) { return a.table == b.table; });
  if (!sameTables) {
    beginResetModel();
    turns_ = std::move(turns);
    waits_ = std::move(waits);
    estimated_ = std::move(estimated);
    repeats_ = repeatedSongs(turns_, songs_.songs(), rotation_.state().tables);
    endResetModel();
    return;
  }
  // The same tables in the same order (the song playing went on, a length
  // came in): the cells change, the rows and the host's selection stay.
  turns_ = std::move(turns);
  waits_ = std::move(waits);
  estimated_ = std::move(estimated);
  repeats_ = repeatedSongs(turns_, songs_.songs(), rotation_.state().tables);
  // One signal spans every cell; with no table waiting there is nothing to signal.
  if (!turns_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(turns_.size()) - 1, ColumnCount - 1));
}

QString RotationModel::tableKeyAt(int row) const {
  // An out-of-range row gives a null string.
  if (row < 0 || row >= int(turns_.size())) return QString();
  return rotation_.state().tables.at(std::size_t(turns_[std::size_t(row)].table)).key;
}

int RotationModel::rowOfTable(const QString& key) const {
  for (int row = 0; row < int(turns_.size()); ++row)
    if (tableKeyAt(row) == key) return row;
  // -1 when the table no longer waits.
  return -1;
}

int RotationModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(turns_.size()); }

int RotationModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RotationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(turns_.size())) return {};
  const queue::Turn& turn = turns_[std::size_t(index.row())];
  // The song is read live from songs_ by the turn's index, while the waits and flags come from the
  // last refresh.
  const queue::QueuedSong& song = songs_.at(turn.nextSong);
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case PlaceColumn: return QString::number(index.row() + 1);
      case TableColumn: return turn.held ? turn.name + QStringLiteral(" (held)") : turn.name;
      case SongColumn: {
        const QString title = sources_.title ? sources_.title(song) : displayPath(song.title);
        return repeats_.at(std::size_t(index.row())) ? title + QStringLiteral(" (repeat)") : title;
      }
      case KeyColumn: {
        const auto [key, remembered] = sources_.startKey(song);
        return remembered ? semitonesText(key) + QStringLiteral(" (last time)") : semitonesText(key);
      }
      case SungColumn: return QString::number(turn.sung);
      case WaitColumn: {
        const std::optional<double> wait = waits_.at(std::size_t(index.row()));
        // held and passed over stand before any wait; an estimated 305 seconds shows "~5:05".
        if (turn.held) return QStringLiteral("held");
        if (turn.blocked) return QStringLiteral("passed over");
        if (!wait) return QStringLiteral("?");
        return estimated_.at(std::size_t(index.row())) ? u'~' + clockText(*wait) : clockText(*wait);
      }
      default: return {};
    }
  }
  // A song that will not play is marked, with why under the pointer.
  if (role == Qt::ForegroundRole && index.column() == SongColumn && !song.problem.isEmpty())
    return QColor(176, 96, 0);
  if (role == Qt::ToolTipRole && index.column() == SongColumn && !song.problem.isEmpty())
    return songProblemText(song);
  // Only where the cell shows a reckoned time.
  if (role == Qt::ToolTipRole && index.column() == WaitColumn && !turn.held && !turn.blocked &&
      estimated_.at(std::size_t(index.row())))
    return QStringLiteral("Estimated: a song ahead is of unknown length, counted as tonight's typical song");
  if (role == Qt::ToolTipRole && index.column() == SongColumn && repeats_.at(std::size_t(index.row())))
    return QStringLiteral("%1 asked for this song earlier tonight").arg(turn.name);
  if (role == Qt::FontRole && turn.held) {
    QFont italic;
    italic.setItalic(true);
    return italic;
  }
  // Every column but Table and Song is right-aligned, numbers and times alike.
  if (role == Qt::TextAlignmentRole && index.column() != TableColumn && index.column() != SongColumn)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant RotationModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and other roles get nothing.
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
