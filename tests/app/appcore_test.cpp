// The main window's rules without widgets: what a file selection fills in,
// how songs are numbered and staged, and what the time display shows.
#include "app/filebrowser.h"
#include "app/timetext.h"
#include "app/songlist.h"
#include "common/songrecord.h"

#include "tests/support/fakeplayer.h"

#include <gtest/gtest.h>

#include <limits>

namespace melvora::app {
namespace {

struct SelectCase {
  const char* listPath;
  const char* name;
  int position;
  const char* pathName;
  const char* replaceName;
  const char* dirPath;
  int next;
};

TEST(FileSelection, FillsTheFieldsAsJoined) {
  const SelectCase cases[] = {
      {"/songs", "Track 01.avi", 0, "/songs/Track 01.avi", "Track 01", "/songs/", 1},
      {"/", "Track 01.avi", 4, "//Track 01.avi", "Track 01", "//", 5},
      {"/songs", "Night Train.mpeg", 1, "/songs/Night Train.mpeg", "Night Train.", "/songs/", 2},
      {"/songs", "abcd", 2, "/songs/abcd", "", "/songs/", 3},
      {"/songs", "a.b", 3, "/songs/a.b", "", "/songs/", 4},
      {"/songs", "", 0, "/songs/", "", "/songs/", 1},
      // A name ending in spaces: the path keeps them, the proposal stops
      // before the extension.
      {"/songs", "Trailing Space.avi  ", 0, "/songs/Trailing Space.avi  ", "Trailing Space", "/songs/", 1},
      // Positions beyond a 16-bit counter still step on.
      {"/big", "x40000.avi", 40000, "/big/x40000.avi", "x40000", "/big/", 40001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileSelection s = selectFile(QString::fromUtf8(c.listPath), QString::fromUtf8(c.listPath),
                                       QString::fromUtf8(c.name), c.position);
    EXPECT_EQ(s.pathName, QString::fromUtf8(c.pathName));
    EXPECT_EQ(s.fileName, QString::fromUtf8(c.name));
    EXPECT_EQ(s.replaceName, QString::fromUtf8(c.replaceName));
    EXPECT_EQ(s.dirPath, QString::fromUtf8(c.dirPath));
    EXPECT_EQ(s.nextFileIndex, c.next);
  }
}

TEST(FileSelection, CountsASurrogatePairAsOneCharacter) {
  // "Song" + an emoji (two UTF-16 units) + ".avi": removing four characters
  // must not cut the pair in half.
  const QString name = QStringLiteral("Song") + QString::fromUcs4(U"\U0001F3A4") + QStringLiteral(".avi");
  EXPECT_EQ(withoutLastFour(name), QStringLiteral("Song") + QString::fromUcs4(U"\U0001F3A4"));
  const QString emojiTail = QStringLiteral("Song.a") + QString::fromUcs4(U"\U0001F3A4");
  EXPECT_EQ(withoutLastFour(emojiTail), QStringLiteral("Son"));
}

class SongListTest : public ::testing::Test {
 protected:
  ReportListModel list{songListColumns()};
  SongRecord staged;
};

TEST_F(SongListTest, ColumnsOfTheSongList) {
  const auto& cols = list.columns();
  ASSERT_EQ(cols.size(), 6u);
  const std::pair<const char*, int> expected[] = {{"NO", 500}, {"Table", 1200}, {"Song Title", 7000},
                                                  {"", 0},     {"", 0},         {"", 0}};
  for (size_t i = 0; i < cols.size(); ++i) {
    EXPECT_EQ(cols[i].header, QString::fromUtf8(expected[i].first));
    EXPECT_EQ(cols[i].widthTwips, expected[i].second);
  }
}

TEST_F(SongListTest, AnswersOfTheInputBox) {
  struct Case {
    const char* answer;
    AddSongResult result;
  };
  const Case cases[] = {{"", AddSongResult::NoAnswer},
                        {"   ", AddSongResult::NoAnswer},
                        {"\t", AddSongResult::Added},  // only spaces count as blank
                        {"  12  ", AddSongResult::Added}};
  int rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(addSong(list, staged, QString::fromUtf8(c.answer), QStringLiteral("T.avi"), QStringLiteral("/s/T.avi")),
              c.result);
    if (c.result == AddSongResult::Added) ++rows;
    EXPECT_EQ(list.count(), rows);
  }
  // The last one: the cell keeps the leading spaces, the staged record all four.
  EXPECT_EQ(list.text(2, 1), QStringLiteral("  12"));
  EXPECT_EQ(staged.Table, QStringLiteral("  12  "));
  EXPECT_EQ(staged.Number, 2);
}

TEST_F(SongListTest, RowsAreNumberedInOrderAndTextsTrimmedAtTheEndButNotThePath) {
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(addSong(list, staged, QString::number(i), QStringLiteral(" Song %1.avi  ").arg(i),
                      QStringLiteral("/s/Song %1.avi ").arg(i)),
              AddSongResult::Added);
  }
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(list.text(row, 0), QString::number(row));
    const SongRow cells = songRow(list, row);
    EXPECT_EQ(cells.table, QString::number(row));
    EXPECT_EQ(cells.title, QStringLiteral(" Song %1.avi").arg(row));
    // A name may end in spaces on Linux: the path must still name the file.
    EXPECT_EQ(cells.path, QStringLiteral("/s/Song %1.avi ").arg(row));
  }
  EXPECT_EQ(staged.Number, 3);
  EXPECT_EQ(staged.Title, QStringLiteral(" Song 3.avi  "));  // the record keeps what it was given
  EXPECT_TRUE(songRow(list, 0).path.isEmpty());
  EXPECT_TRUE(songRow(list, 4).path.isEmpty());
}

TEST_F(SongListTest, AFullListStagesAndAddsNothing) {
  list.beginBatch();
  for (int i = 0; i < kMaxSongs; ++i) list.addRow({u"x"});
  list.endBatch();
  staged.Number = 7;
  staged.Table = QStringLiteral("before");
  EXPECT_EQ(addSong(list, staged, QStringLiteral("12"), QStringLiteral("t"), QStringLiteral("p")),
            AddSongResult::ListFull);
  EXPECT_EQ(list.count(), kMaxSongs);
  EXPECT_EQ(staged.Number, 7);
  EXPECT_EQ(staged.Table, QStringLiteral("before"));
}

TEST_F(SongListTest, MarkingPlayedTurnsOnlyThatTitleRed) {
  for (int i = 0; i < 3; ++i) addSong(list, staged, QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("p"));
  EXPECT_TRUE(markPlayed(list, 2));
  EXPECT_EQ(list.cellColor(2, kTitleColumn), QColor(255, 0, 0));
  EXPECT_FALSE(list.cellColor(1, kTitleColumn).isValid());
  EXPECT_FALSE(list.cellColor(2, 1).isValid());
  EXPECT_FALSE(markPlayed(list, 0));
  EXPECT_FALSE(markPlayed(list, 4));
}

TEST_F(SongListTest, TheBannerNamesThePlayingRowAndTheFirstUnplayedRowBelowIt) {
  const QStringList tables = {QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("9")};
  for (const QString& table : tables)
    addSong(list, staged, table, QStringLiteral("Song ") + table + QStringLiteral(".avi"), QStringLiteral("p"));
  markPlayed(list, 1);
  markPlayed(list, 2);  // sung out of turn already
  BannerSongs songs = bannerSongs(list, 1);
  EXPECT_EQ(songs.now.table, QStringLiteral("12"));
  EXPECT_EQ(songs.now.title, QStringLiteral("Song 12.avi"));
  ASSERT_TRUE(songs.next.has_value());
  EXPECT_EQ(songs.next->table, QStringLiteral("7"));
  // The last unplayed row is next for a row played from further down.
  markPlayed(list, 4);
  songs = bannerSongs(list, 4);
  EXPECT_FALSE(songs.next.has_value()) << "nothing below the last row";
  markPlayed(list, 3);
  EXPECT_FALSE(bannerSongs(list, 1).next.has_value()) << "every row below is red";
  EXPECT_TRUE(bannerSongs(list, 9).now.title.isEmpty()) << "a row that is not there";
}

TEST(TimeDisplay, Readings) {
  struct Case {
    double position;
    std::optional<double> length;
    std::optional<long long> seconds;
    const char* caption;  // nullptr: caption kept
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {74.5, 245.9, 74, "74Sec - 245Sec"},
      {75.5, 245.9, 76, "76Sec - 245Sec"},
      {75.4, 245.0, 75, "75Sec - 245Sec"},
      {0.0, std::nullopt, 0, nullptr},        // no media: the display keeps its text
      {12.0, std::nullopt, 12, nullptr},
      {40000.4, 50000.9, 40000, "40000Sec - 50000Sec"},  // beyond 16 bits
      {3.0e9, 4.0e9, 3000000000LL, "3000000000Sec - 4000000000Sec"},
      {-0.5, 10.0, 0, "0Sec - 10Sec"},
      {-1.5, 10.0, -2, "-2Sec - 10Sec"},
      {nan, 10.0, std::nullopt, nullptr},
      {inf, 10.0, std::nullopt, nullptr},
      {1.0e300, 10.0, std::nullopt, nullptr},
      {5.0, inf, 5, nullptr},
      {5.0, 1.0e300, 5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    test::FakePlayer player;
    player.position = c.position;
    player.length = c.length;
    const TimeReading r = readTime(player);
    EXPECT_EQ(r.positionSeconds, c.seconds);
    if (c.caption == nullptr) {
      EXPECT_FALSE(r.caption.has_value());
    } else {
      EXPECT_EQ(r.caption.value_or(QString()), QString::fromUtf8(c.caption));
    }
  }
}

}  // namespace
}  // namespace melvora::app
