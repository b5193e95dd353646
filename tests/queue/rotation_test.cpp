// The fair order of the tables as a table of cases: each case is a night
// written as steps, and after it the tables waiting in turn order.
//
//   "+A"    table A queues a song            "A!"   A's next song is played by Play Next
//   "A@3"   the song list's row 3 (1-based) is played by hand, counting as A's turn
//   "hA"    A is held                        "rA"   A is released
//   "^A"    A moves up    "vA" down    ">A" to next    "<A" to last
//   "-3"    the song list's row 3 is removed
//   "x3"    row 3 was played and did not start  "?3" a check found row 3's file wrong  "=3" and then right
// The expected text lists the waiting tables in turn order, a held one
// written "(A)", one whose songs will all not play "[A]".
#include "queue/rotation.h"

#include "common/textrules.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

namespace melvora::queue {
namespace {

QString shown(const Rotation& rotation) {
  QStringList names;
  for (const Turn& turn : rotation.turns())
    names << (turn.held ? u'(' + turn.name + u')' : turn.blocked ? u'[' + turn.name + u']' : turn.name);
  return names.join(u' ');
}

void step(SongQueue& songs, Rotation& rotation, const QString& s) {
  const QString name = s.mid(1);
  switch (s.front().unicode()) {
    case '+': ASSERT_EQ(songs.add({name, name + QStringLiteral(" song"), name.toUtf8()}), AddResult::Added); return;
    case 'h': rotation.hold(tableKey(name), true); return;
    case 'r': rotation.hold(tableKey(name), false); return;
    case '^': rotation.move(tableKey(name), rotation::Move::Up); return;
    case 'v': rotation.move(tableKey(name), rotation::Move::Down); return;
    case '>': rotation.move(tableKey(name), rotation::Move::ToNext); return;
    case '<': rotation.move(tableKey(name), rotation::Move::ToLast); return;
    case '-': songs.remove(name.toInt() - 1); return;
    case 'x': songs.markFailed(name.toInt() - 1, QStringLiteral("it could not be opened")); return;
    case '?': songs.setProblem(name.toInt() - 1, QStringLiteral("the file is gone")); return;
    case '=': songs.setProblem(name.toInt() - 1, QString()); return;
    default: break;
  }
  if (s.endsWith(u'!')) {
    const std::optional<Turn> next = rotation.next();
    ASSERT_TRUE(next.has_value()) << "nobody to play";
    ASSERT_EQ(next->name, s.chopped(1)) << "Play Next picks another table";
    songs.markPlayed(next->nextSong);
    rotation.tableSang(next->name);
    return;
  }
  const qsizetype at = s.indexOf(u'@');
  ASSERT_GT(at, 0) << s.toStdString();
  const int row = s.mid(at + 1).toInt() - 1;
  ASSERT_EQ(tableKey(songs.at(row).table), tableKey(s.left(at)));
  songs.markPlayed(row);
  rotation.tableSang(songs.at(row).table);
}

struct Night {
  const char* label;
  const char* steps;
  const char* waiting;
};

const Night kNights[] = {
    {"nobody yet", "", ""},
    {"tables take turns in the order they first asked, not song by song",
     "+A +A +A +B +C", "A B C"},
    {"who sang goes to the end", "+A +A +B +C A!", "B C A"},
    {"a table new tonight joins at the end of the round, before a second turn", "+A +A +B +B A! +C", "B C A"},
    {"a round over, the next keeps the order", "+A +A +B +B +C +C A! B! C! +D", "A B C D"},
    {"late arrivals in the order they came", "+A +A +B +B A! +D +E", "B D E A"},
    {"a table whose songs are all sung waits no more", "+A +B +B A! B!", "B"},
    {"and queues again in its old place", "+A +B +C A! +A", "B C A"},
    {"or first, when a new round began meanwhile", "+A +B A! B! +A", "A"},
    {"one name, however typed", "+A +a +B  +a", "A B"},
    {"held: passed over, keeps its place", "+A +A +B +B +C hA B!", "(A) C B"},
    {"released: sings next", "+A +A +B +B +C hA B! rA A!", "C B A"},
    {"every waiting table held: nobody next", "+A +B hA hB", "(A) (B)"},
    {"up and down among the tables shown", "+A +B +C +D ^C vA", "C A B D"},
    {"moves pass over tables with nothing waiting", "+A +B +C +D B@2 ^C ^C", "C A D"},
    {"to next and to last", "+A +B +C +D >D <A", "D B C A"},
    {"up at the top and down at the bottom change nothing", "+A +B ^A vB", "A B"},
    {"a row played by hand is that table's turn", "+A +A +B +B +C B@3", "A C B"},
    {"a hand-played row of a table out of turn", "+A +B +C C@3", "A B"},
    {"a removed song: the table waits no more", "+A +B +C -2", "A C"},
    {"a held table does not keep a round going: a new one begins", "+A +A +B +B hB A! +C", "(B) A C"},
    {"a song that did not play: its table keeps its place, Play Next passes it over", "+A +B +B x1 B!", "[A] B"},
    {"a table with another song sings that one in its turn", "+A +A +B x1 A!", "B [A]"},
    {"a table whose songs will not play keeps no round going", "+A +B +B x1 B! +C", "[A] B C"},
    {"a file found wrong is passed over, and sings in its place once it is back", "+A +B +B ?1 B! =1", "A B"},
    {"a failed song played by hand after all is sung", "+A +B x1 A@1", "B"},
};

TEST(Rotation, TheFairOrder) {
  for (const Night& night : kNights) {
    SCOPED_TRACE(night.label);
    SongQueue songs;
    Rotation rotation(songs);
    for (const QString& s : QString::fromUtf8(night.steps).split(u' ', Qt::SkipEmptyParts)) {
      SCOPED_TRACE(s.toStdString());
      step(songs, rotation, s);
      if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(shown(rotation), QString::fromUtf8(night.waiting));
  }
}

TEST(Rotation, WhatATurnShows) {
  SongQueue songs;
  Rotation rotation(songs);
  for (const char* s : {"+Booth A", "+12", "+booth a", "+12"}) step(songs, rotation, QString::fromUtf8(s));
  step(songs, rotation, QStringLiteral("Booth A!"));
  const std::vector<Turn> turns = rotation.turns();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].name, QStringLiteral("12"));
  EXPECT_EQ(turns[0].nextSong, 1);
  EXPECT_EQ(turns[0].waiting, 2);
  EXPECT_EQ(turns[0].sung, 0);
  EXPECT_EQ(turns[1].name, QStringLiteral("Booth A")) << "named as first typed";
  EXPECT_EQ(turns[1].nextSong, 2);
  EXPECT_EQ(turns[1].sung, 1);
}

TEST(Rotation, EachTableWaitsForTheSongsAheadOfIt) {
  SongQueue songs;
  Rotation rotation(songs);
  for (const char* s : {"+A", "+B", "+C", "+D", "+E"}) step(songs, rotation, QString::fromUtf8(s));
  rotation.hold(tableKey(u"B"), true);
  // A's song is 200 s long, C's 180, D's unknown, E's 90.
  const auto lengthOf = [](const QueuedSong& song) -> std::optional<double> {
    if (song.table == u"A") return 200.0;
    if (song.table == u"C") return 180.0;
    if (song.table == u"E") return 90.0;
    return std::nullopt;
  };
  const std::vector<std::optional<double>> waits =
      rotation::estimatedWaits(rotation.turns(), songs.songs(), lengthOf, 30.0);
  const std::vector<std::optional<double>> expected = {30.0, std::nullopt, 230.0, 410.0, std::nullopt};
  EXPECT_EQ(waits, expected) << "held: no wait; after an unknown length, none known";
  EXPECT_EQ(rotation::estimatedWaits(rotation.turns(), songs.songs(), lengthOf, std::nullopt)[0], 0.0)
      << "nothing playing: the first sings now";
}

TEST(Rotation, ChangesAreToldAndAClearedOrRestoredListStartsAfresh) {
  SongQueue songs;
  Rotation rotation(songs);
  QSignalSpy changed(&rotation, &Rotation::changed);
  step(songs, rotation, QStringLiteral("+A"));
  step(songs, rotation, QStringLiteral("+B"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(rotation.state().used);
  rotation.hold(tableKey(u"A"), true);
  EXPECT_TRUE(rotation.state().used) << "the host has used the rotation";
  const RotationState kept = rotation.state();
  const std::vector<QueuedSong> list = songs.songs();

  songs.clear();
  rotation.clear();
  EXPECT_EQ(rotation.state(), RotationState{});
  songs.replaceAll(list);
  rotation.restore(kept);
  EXPECT_EQ(shown(rotation), QStringLiteral("(A) B"));
  // A list saved without a rotation: the tables in the order of their songs.
  rotation.restore(RotationState{});
  EXPECT_EQ(shown(rotation), QStringLiteral("A B"));
}

}  // namespace
}  // namespace melvora::queue
