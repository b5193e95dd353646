/*
 * Keeps the table rotation as plain functions over RotationState, plus a QObject that keeps that
 * state in step with a SongQueue. Each function tallies the song list per table again on every
 * call (songsByTable). Only the table order and each table's held and sangThisRound flags are
 * stored; the turns are derived. Rotation registers the tables of appended songs and passes every
 * queue change on as changed(). It marks the state used when the host moves or holds a table.
 */
#include "queue/rotation.h"

#include "common/textrules.h"

#include <QHash>

#include <algorithm>

namespace melvora::queue {

namespace rotation {

namespace {

// Linear search by key; -1 when the table is not in the order.
int placeOf(const RotationState& state, const QString& key) {
  for (int i = 0; i < int(state.tables.size()); ++i)
    if (state.tables[std::size_t(i)].key == key) return i;
  return -1;
}

// The tally of one table's songs, keyed by tableKey in songsByTable.
struct TableSongs {
  int firstWaiting = -1;  // the first that can play
  int firstFailing = -1;  // the first known to fail
  int waiting = 0;        // not played, whether they can play or not
  int playable = 0;
  int sung = 0;
};

// One pass over the list; the indexes kept are the song list's own, so turns() can point a table
// at its next row.
QHash<QString, TableSongs> songsByTable(const std::vector<QueuedSong>& songs) {
  QHash<QString, TableSongs> byTable;
  for (int i = 0; i < int(songs.size()); ++i) {
    const QueuedSong& song = songs[std::size_t(i)];
    TableSongs& table = byTable[tableKey(song.table)];
    // Played songs count only as sung; the rest split by canPlayNext into playable and failing,
    // and both count as waiting.
    if (song.played) {
      ++table.sung;
    } else if (song.canPlayNext()) {
      if (table.firstWaiting < 0) table.firstWaiting = i;
      ++table.waiting;
      ++table.playable;
    } else {
      if (table.firstFailing < 0) table.firstFailing = i;
      ++table.waiting;
    }
  }
  return byTable;
}

}  // namespace

void tableAsked(RotationState& state, const QString& typed) {
  const QString key = tableKey(typed);
  // An empty key or a table already in the order is ignored, so asking again never moves a table.
  if (key.isEmpty() || placeOf(state, key) >= 0) return;
  // The end of the current round: after the last table still to sing in it.
  auto at = state.tables.end();
  while (at != state.tables.begin() && std::prev(at)->sangThisRound) --at;
  // Only the trailing tables that sang are skipped: with [B, C, A(sang), D(sang)] a new E lands as
  // [B, C, E, A, D].
  state.tables.insert(at, RotationTable{key, rtrimSpaces(typed), false, false});
}

void tableSang(RotationState& state, const QString& typed, const std::vector<QueuedSong>& songs) {
  const QString key = tableKey(typed);
  int place = placeOf(state, key);
  // A table that sings without having asked (a row played by hand) joins first and is then moved;
  // an empty key still finds nothing to move.
  if (place < 0) {
    tableAsked(state, typed);
    place = placeOf(state, key);
    if (place < 0) return;
  }
  // Copied before the erase, which would leave a reference dangling.
  RotationTable table = state.tables[std::size_t(place)];
  state.tables.erase(state.tables.begin() + place);
  table.sangThisRound = true;
  state.tables.push_back(table);
  // The round is over once no table still to sing in it has a song waiting.
  const QHash<QString, TableSongs> byTable = songsByTable(songs);
  // Held tables and tables whose waiting songs all fail do not keep a round open. If B (not sung)
  // has only failing songs after A sings, every flag is cleared, A's too.
  const bool roundGoesOn = std::any_of(state.tables.begin(), state.tables.end(), [&](const RotationTable& t) {
    return !t.sangThisRound && !t.held && byTable.value(t.key).playable > 0;
  });
  if (!roundGoesOn)
    for (RotationTable& t : state.tables) t.sangThisRound = false;
}

std::vector<Turn> turns(const RotationState& state, const std::vector<QueuedSong>& songs) {
  const QHash<QString, TableSongs> byTable = songsByTable(songs);
  std::vector<Turn> result;
  for (int i = 0; i < int(state.tables.size()); ++i) {
    const RotationTable& table = state.tables[std::size_t(i)];
    const auto found = byTable.constFind(table.key);
    // A table with nothing unplayed is not shown but keeps its place in the order.
    if (found == byTable.constEnd() || found->waiting == 0) continue;
    // A blocked table points at its first failing row instead.
    const bool blocked = found->playable == 0;
    result.push_back(Turn{i, table.name, blocked ? found->firstFailing : found->firstWaiting, found->waiting,
                          found->sung, table.held, blocked});
  }
  return result;
}

std::optional<Turn> next(const RotationState& state, const std::vector<QueuedSong>& songs) {
  // Turns are already in order, so the first one that is neither held nor blocked wins.
  for (const Turn& turn : turns(state, songs))
    if (!turn.held && !turn.blocked) return turn;
  return std::nullopt;
}

bool move(RotationState& state, const QString& key, Move how, const std::vector<QueuedSong>& songs) {
  // Moves work on the shown turns, so Up swaps with the previous waiting table even when tables
  // with no songs lie between them.
  const std::vector<Turn> shown = turns(state, songs);
  const auto it = std::find_if(shown.begin(), shown.end(),
                               [&](const Turn& t) { return state.tables[std::size_t(t.table)].key == key; });
  if (it == shown.end()) return false;
  const std::size_t at = std::size_t(it - shown.begin());
  auto& tables = state.tables;
  switch (how) {
    case Move::Up:
      if (at == 0) return false;
      // A swap leaves every other table's index unchanged, so the Turn indexes stay valid.
      std::swap(tables[std::size_t(shown[at - 1].table)], tables[std::size_t(it->table)]);
      return true;
    case Move::Down:
      if (at + 1 >= shown.size()) return false;
      std::swap(tables[std::size_t(shown[at + 1].table)], tables[std::size_t(it->table)]);
      return true;
    // Placed at the first shown table's index, ahead of it, and marked as not having sung, so it
    // keeps the round open until it sings.
    case Move::ToNext: {
      if (at == 0) return false;
      RotationTable table = tables[std::size_t(it->table)];
      table.sangThisRound = false;
      // Since at > 0 the table lies after shown.front() in the order, erasing it does not shift
      // the index used for the insert.
      tables.erase(tables.begin() + it->table);
      tables.insert(tables.begin() + shown.front().table, table);
      return true;
    }
    case Move::ToLast: {
      // Otherwise it goes to the very end of the full order, behind tables with nothing waiting
      // too, keeping its sangThisRound flag.
      if (at + 1 == shown.size()) return false;
      RotationTable table = tables[std::size_t(it->table)];
      tables.erase(tables.begin() + it->table);
      tables.push_back(table);
      return true;
    }
  }
  return false;
}

bool hold(RotationState& state, const QString& key, bool held) {
  const int place = placeOf(state, key);
  // False for an unknown table or no change, so the caller emits changed() only on a real change.
  if (place < 0 || state.tables[std::size_t(place)].held == held) return false;
  state.tables[std::size_t(place)].held = held;
  return true;
}

void addMissing(RotationState& state, const std::vector<QueuedSong>& songs) {
  // tableAsked ignores tables already present, so each table joins in the order of its first song.
  for (const QueuedSong& song : songs) tableAsked(state, song.table);
}

std::vector<std::optional<double>> estimatedWaits(const std::vector<Turn>& turns,
                                                  const std::vector<QueuedSong>& songs,
                                                  const std::function<std::optional<double>(const QueuedSong&)>& lengthOf,
                                                  std::optional<double> remainingNow) {
  std::vector<std::optional<double>> waits;
  waits.reserve(turns.size());
  // The running wait; with nothing playing it starts at 0.
  std::optional<double> ahead = remainingNow.value_or(0.0);
  for (const Turn& turn : turns) {
    if (turn.held || turn.blocked) {
      waits.push_back(std::nullopt);
      continue;
    }
    waits.push_back(ahead);
    // Once a length is unknown, every later table gets nothing too. With 60 s left and next songs
    // of 180 and 200 s, the waits are 60, 240 and 440.
    if (!ahead) continue;
    const std::optional<double> length = lengthOf(songs.at(std::size_t(turn.nextSong)));
    if (length)
      *ahead += *length;
    else
      ahead.reset();
  }
  return waits;
}

}  // namespace rotation

Rotation::Rotation(SongQueue& songs, QObject* parent) : QObject(parent), songs_(songs) {
  // Many songs may come in one append: each asks for its table in order.
  connect(&songs_, &SongQueue::aboutToAppend, this, [this](int first, int) { firstAppended_ = first; });
  connect(&songs_, &SongQueue::appended, this, [this] {
    // Each new song asks for its table in list order; tables already present stay put.
    for (int i = firstAppended_; i < songs_.count(); ++i) rotation::tableAsked(state_, songs_.at(i).table);
    Q_EMIT changed();
  });
  // Removing, moving, playing a song changes who waits with what.
  const auto tell = [this] { Q_EMIT changed(); };
  connect(&songs_, &SongQueue::removed, this, tell);
  connect(&songs_, &SongQueue::moved, this, tell);
  connect(&songs_, &SongQueue::changed, this, tell);
  connect(&songs_, &SongQueue::reset, this, tell);
}

void Rotation::tableSang(const QString& typed) {
  rotation::tableSang(state_, typed, songs_.songs());
  Q_EMIT changed();
}

bool Rotation::move(const QString& key, rotation::Move how) {
  if (!rotation::move(state_, key, how, songs_.songs())) return false;
  // used is set only when something actually moved.
  state_.used = true;
  Q_EMIT changed();
  return true;
}

bool Rotation::hold(const QString& key, bool held) {
  if (!rotation::hold(state_, key, held)) return false;
  state_.used = true;
  Q_EMIT changed();
  return true;
}

void Rotation::markUsed() {
  if (state_.used) return;
  state_.used = true;
  Q_EMIT changed();
}

void Rotation::clear() {
  // Clearing resets used as well as the order.
  state_ = RotationState{};
  Q_EMIT changed();
}

void Rotation::restore(RotationState state) {
  state_ = std::move(state);
  // Tables of songs the saved rotation lacks join at the end of the round, in first-song order; an
  // empty saved rotation takes the list's own order.
  rotation::addMissing(state_, songs_.songs());
  Q_EMIT changed();
}

}  // namespace melvora::queue
