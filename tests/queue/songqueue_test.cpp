// The song list as typed entries: the one add rule, played songs, what comes
// next, and the row model the list view shows (checked by Qt's own model
// tester as the entries change).
#include "queue/rotation.h"
#include "queue/songlistmodel.h"
#include "queue/songqueue.h"

#include "common/pathcodec.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace melvora::queue {
namespace {

TEST(SongQueue, TheAddRule) {
  struct Case {
    const char16_t* answer;
    AddResult result;
    const char16_t* table;  // as kept
  };
  const Case cases[] = {
      {u"", AddResult::NoAnswer, nullptr},
      {u"   ", AddResult::NoAnswer, nullptr},
      {u"\t", AddResult::Added, u"\t"},  // only spaces count as blank
      {u"  12  ", AddResult::Added, u"  12"},
      {u"Booth A", AddResult::Added, u"Booth A"},
  };
  SongQueue songs;
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.answer).toStdString());
    EXPECT_EQ(songs.add({QString::fromUtf16(c.answer), QStringLiteral("T.avi  "), "/s/T.avi  "}), c.result);
    if (c.result != AddResult::Added) {
      EXPECT_EQ(songs.count(), added);
      continue;
    }
    ASSERT_EQ(songs.count(), ++added);
    const QueuedSong& song = songs.at(added - 1);
    EXPECT_EQ(song.table, QString::fromUtf16(c.table));
    EXPECT_EQ(song.title, QStringLiteral("T.avi"));
    // A Linux name may end in spaces: the path stays whole.
    EXPECT_EQ(song.path, QByteArray("/s/T.avi  "));
    EXPECT_FALSE(song.played);
    EXPECT_TRUE(song.queuedAt.isValid());
  }
  // Every song has its own id.
  EXPECT_NE(songs.at(0).id, songs.at(1).id);
}

TEST(SongQueue, AFullListAddsNothing) {
  SongQueue songs;
  songs.replaceAll(std::vector<QueuedSong>(kMaxSongs + 5, QueuedSong{}));
  EXPECT_EQ(songs.count(), kMaxSongs) << "a restored list never holds more than can be numbered";
  EXPECT_TRUE(songs.isFull());
  QSignalSpy appended(&songs, &SongQueue::appended);
  EXPECT_EQ(songs.add({QStringLiteral("12"), QStringLiteral("t"), "/t"}), AddResult::ListFull);
  EXPECT_EQ(songs.add({QStringLiteral(" "), QStringLiteral("t"), "/t"}), AddResult::NoAnswer)
      << "no answer is no answer, full or not";
  EXPECT_EQ(songs.count(), kMaxSongs);
  EXPECT_EQ(appended.count(), 0);
}

TEST(SongQueue, PlayedSongsAndWhoIsNext) {
  SongQueue songs;
  for (const char* table : {"12", "3", "7", "9"}) songs.add({QString::fromUtf8(table), QStringLiteral("s"), "/s"});
  QSignalSpy changed(&songs, &SongQueue::changed);
  EXPECT_TRUE(songs.markPlayed(0));
  EXPECT_TRUE(songs.markPlayed(1));  // sung out of turn
  EXPECT_TRUE(songs.markPlayed(1));  // again: no change to tell
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(songs.markPlayed(-1));
  EXPECT_FALSE(songs.markPlayed(4));
  EXPECT_EQ(songs.nextUnplayedAfter(0), 2);
  EXPECT_EQ(songs.nextUnplayedAfter(-1), 2);
  EXPECT_EQ(songs.nextUnplayedAfter(3), std::nullopt) << "nothing below the last row";
  songs.markPlayed(2);
  songs.markPlayed(3);
  EXPECT_EQ(songs.nextUnplayedAfter(0), std::nullopt) << "every row below is played";
}

TEST(SongQueue, ASongIsFoundByItsIdUntilTheListGoes) {
  SongQueue songs;
  songs.add({QStringLiteral("1"), QStringLiteral("a"), "/a"});
  songs.add({QStringLiteral("2"), QStringLiteral("b"), "/b"});
  const quint64 second = songs.at(1).id;
  EXPECT_EQ(songs.indexOf(second), 1);
  const std::vector<QueuedSong> kept = songs.songs();
  songs.clear();
  EXPECT_EQ(songs.indexOf(second), std::nullopt);
  songs.replaceAll(kept);
  ASSERT_EQ(songs.count(), 2);
  EXPECT_EQ(songs.indexOf(second), std::nullopt) << "a restored list is a new list";
  EXPECT_EQ(songs.at(1).path, QByteArray("/b"));
}

// Many songs at once (the Requests window's Accept All): each by the one
// rule, and one change for everyone who follows the list: one append of
// the rows, one word to the rotation, in the order asked.
TEST(SongQueue, ManySongsAreOneChange) {
  SongQueue songs;
  SongListModel model(songs);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Rotation rotation(songs);
  songs.add({QStringLiteral("7"), QStringLiteral("First"), "/s/first"});
  QSignalSpy appended(&songs, &SongQueue::appended);
  QSignalSpy rotationChanged(&rotation, &Rotation::changed);
  const std::vector<SongRequest> requests = {{QStringLiteral("12 "), QStringLiteral("A "), "/s/a"},
                                             {QStringLiteral("  "), QStringLiteral("B"), "/s/b"},
                                             {QStringLiteral("Booth A"), QStringLiteral("C"), "/s/c"},
                                             {QStringLiteral("7"), QStringLiteral("D"), "/s/d"}};
  EXPECT_EQ(songs.addAll(requests),
            (std::vector<AddResult>{AddResult::Added, AddResult::NoAnswer, AddResult::Added, AddResult::Added}));
  EXPECT_EQ(appended.count(), 1);
  EXPECT_EQ(rotationChanged.count(), 1);
  ASSERT_EQ(songs.count(), 4);
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(songs.at(1).table, QStringLiteral("12"));
  EXPECT_EQ(songs.at(1).title, QStringLiteral("A"));
  EXPECT_EQ(songs.at(3).path, QByteArray("/s/d"));
  EXPECT_EQ(model.index(3, kNumberColumn).data().toString(), QStringLiteral("4"));
  QStringList order;
  for (const Turn& turn : rotation.turns()) order << turn.name;
  EXPECT_EQ(order, (QStringList{QStringLiteral("7"), QStringLiteral("12"), QStringLiteral("Booth A")}));

  // Nothing added, nothing told.
  EXPECT_EQ(songs.addAll({{QString(), QStringLiteral("x"), "/x"}}), std::vector<AddResult>{AddResult::NoAnswer});
  EXPECT_EQ(appended.count(), 1);

  // The list fills up part way: the songs to come count against it.
  songs.replaceAll(std::vector<QueuedSong>(kMaxSongs - 2, QueuedSong{}));
  EXPECT_EQ(songs.addAll({{QStringLiteral("1"), QStringLiteral("x"), "/x"},
                          {QStringLiteral(" "), QStringLiteral("y"), "/y"},
                          {QStringLiteral("2"), QStringLiteral("y"), "/y"},
                          {QStringLiteral("3"), QStringLiteral("z"), "/z"}}),
            (std::vector<AddResult>{AddResult::Added, AddResult::NoAnswer, AddResult::Added, AddResult::ListFull}));
  EXPECT_EQ(songs.count(), kMaxSongs);
}

class SongListModelTest : public ::testing::Test {
 protected:
  QString cell(int row, int column, int role = Qt::DisplayRole) {
    return model.index(row, column).data(role).toString();
  }
  QColor colour(int row, int column) { return model.index(row, column).data(Qt::ForegroundRole).value<QColor>(); }

  SongQueue songs;
  SongListModel model{songs};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SongListModelTest, ColumnsHeadersAndWidths) {
  const std::vector<SongListColumnSpec> columns = songListColumns();
  ASSERT_EQ(columns.size(), 6u);
  ASSERT_EQ(model.columnCount(), 6);
  const std::pair<const char*, int> expected[] = {{"NO", 500}, {"Table", 1200}, {"Song Title", 7000},
                                                  {"", 0},     {"", 0},         {"", 0}};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(columns[std::size_t(c)].header, QString::fromUtf8(expected[c].first));
    EXPECT_EQ(columns[std::size_t(c)].widthTwips, expected[c].second);
    EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(expected[c].first));
  }
}

TEST_F(SongListModelTest, RowsShowTheEntriesAndRedFollowsPlayed) {
  songs.add({QStringLiteral("  12 "), QStringLiteral("Alpha.avi"), "/s/Alpha.avi"});
  songs.add({QStringLiteral("Booth A"), pathFromBytes("caf\xe9.avi"), "/s/caf\xe9.avi"});
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(cell(0, kNumberColumn), QStringLiteral("1"));
  EXPECT_EQ(cell(1, kNumberColumn), QStringLiteral("2"));
  EXPECT_EQ(cell(0, kTableColumn), QStringLiteral("  12"));
  EXPECT_EQ(cell(0, kTitleColumn), QStringLiteral("Alpha.avi"));
  EXPECT_EQ(cell(0, kPathColumn), QStringLiteral("/s/Alpha.avi"));
  // A name that is not UTF-8 shows readably; the entry keeps its bytes.
  EXPECT_EQ(cell(1, kTitleColumn), QString::fromUtf8("caf\u00e9.avi"));
  EXPECT_EQ(cell(1, kPathColumn), QString::fromUtf8("/s/caf\u00e9.avi"));
  EXPECT_EQ(cell(0, 4), QString());
  EXPECT_EQ(cell(0, 5), QString());

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  songs.markPlayed(1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(colour(1, kTitleColumn), QColor(255, 0, 0));
  for (int c = 0; c < 6; ++c) {
    if (c != kTitleColumn) {
      EXPECT_FALSE(colour(1, c).isValid()) << c;
    }
  }
  EXPECT_FALSE(colour(0, kTitleColumn).isValid());

  songs.clear();
  EXPECT_EQ(model.rowCount(), 0);
  songs.add({QStringLiteral("3"), QStringLiteral("c"), "/c"});
  EXPECT_EQ(cell(0, kNumberColumn), QStringLiteral("1")) << "numbering starts again";
}

// Qt's model tester would take the renumbered "NO" of the rows below a
// removed one for a fault; the views are told through the row signals.
TEST(SongListModel, RemovedAndMovedRowsAreNumberedAgain) {
  SongQueue songs;
  SongListModel model(songs);
  const auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
  const auto colour = [&](int row, int column) { return model.index(row, column).data(Qt::ForegroundRole).value<QColor>(); };
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  for (const char* title : {"a", "b", "c", "d"}) songs.add({QStringLiteral("1"), QString::fromUtf8(title), title});
  songs.markPlayed(3);
  ASSERT_TRUE(songs.move(3, 0));  // "d", played, to the top
  ASSERT_TRUE(songs.move(1, 3));  // "a" to the bottom
  ASSERT_TRUE(songs.remove(1));   // "b"
  EXPECT_FALSE(songs.remove(3));
  EXPECT_FALSE(songs.move(0, 3));
  EXPECT_FALSE(songs.move(1, 1));
  QStringList rows;
  for (int r = 0; r < model.rowCount(); ++r) rows << cell(r, kNumberColumn) + u' ' + cell(r, kTitleColumn);
  EXPECT_EQ(rows, (QStringList{QStringLiteral("1 d"), QStringLiteral("2 c"), QStringLiteral("3 a")}));
  EXPECT_EQ(colour(0, kTitleColumn), QColor(255, 0, 0)) << "red moves with its song";
  EXPECT_FALSE(colour(2, kTitleColumn).isValid());
  EXPECT_EQ(moved.count(), 2);
  EXPECT_EQ(removed.count(), 1);
}

// A table is spelt tonight as it was first typed, whoever types it again
// and however: the TV, the main window and the history read one name.
TEST(SongQueue, ATableKeepsItsFirstSpellingTonight) {
  SongQueue songs;
  const auto add = [&](const char16_t* table) {
    EXPECT_EQ(songs.add({QString::fromUtf16(table), QStringLiteral("t"), "/t"}), AddResult::Added);
    return songs.at(songs.count() - 1).table;
  };
  EXPECT_EQ(add(u"Booth A"), QStringLiteral("Booth A"));
  EXPECT_EQ(add(u"booth a "), QStringLiteral("Booth A"));
  EXPECT_EQ(add(u"  BOOTH A"), QStringLiteral("Booth A"));
  EXPECT_EQ(add(u"Booth B"), QStringLiteral("Booth B")) << "another table";
  EXPECT_EQ(add(u"12"), QStringLiteral("12"));
  EXPECT_EQ(add(u" 12 "), QStringLiteral("12"));
  EXPECT_EQ(add(u"\u00c4rger"), QStringLiteral("\u00c4rger"));
  EXPECT_EQ(add(u"\u00e4rger"), QStringLiteral("\u00c4rger")) << "letter case beyond ASCII";

  // Its songs all gone, the table is still tonight's.
  while (songs.count() > 0) songs.remove(0);
  EXPECT_EQ(add(u"booth a"), QStringLiteral("Booth A"));

  // A list emptied starts a new night; a restored one is spelt by its first
  // song of each table (a list saved before this rule kept every spelling).
  songs.clear();
  EXPECT_EQ(add(u"booth a"), QStringLiteral("booth a"));
  std::vector<QueuedSong> restored(3);
  restored[0].table = QStringLiteral("Bar");
  restored[1].table = QStringLiteral("BAR");
  restored[2].table = QStringLiteral("bar");
  songs.replaceAll(restored);
  for (int i = 0; i < songs.count(); ++i) EXPECT_EQ(songs.at(i).table, QStringLiteral("Bar")) << i;
  EXPECT_EQ(add(u"Booth A"), QStringLiteral("Booth A")) << "the night before the restore is gone";
  EXPECT_EQ(add(u"bAR"), QStringLiteral("Bar"));
}

TEST(SongQueue, AKeySetBeforeTheSongPlays) {
  SongQueue songs;
  songs.add({QStringLiteral("1"), QStringLiteral("a"), "/a"});
  QSignalSpy changed(&songs, &SongQueue::changed);
  EXPECT_TRUE(songs.setKey(0, 2));
  EXPECT_TRUE(songs.setKey(0, 2));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(songs.at(0).key, 2);
  EXPECT_TRUE(songs.setKey(0, std::nullopt));
  EXPECT_FALSE(songs.at(0).key.has_value());
  EXPECT_FALSE(songs.setKey(1, 1));
}

}  // namespace
}  // namespace melvora::queue
