// The main window's rules without widgets: what a file selection fills in
// and what the time display shows.
#include "app/filebrowser.h"
#include "app/showstate.h"
#include "app/timetext.h"
#include "common/pathcodec.h"

#include "tests/support/fakeplayer.h"

#include <gtest/gtest.h>

#include <limits>

namespace melvora::app {
namespace {

// Each row feeds selectFile the folder, the name and the list position, and gives the five fields
// expected back; in every row next is position plus one.
struct SelectCase {
  const char* listPath;
  const char* name;
  int position;
  const char* pathName;
  const char* replaceName;
  const char* dirPath;
  int next;
};

// A slash is always put between folder and name, so the folder "/" gives "//Track 01.avi" and a
// dirPath of "//". The proposal drops the last four characters, so "Night Train.mpeg" keeps its
// dot, and a name of four characters or fewer gives an empty proposal. "Trailing Space.avi  "
// gives "Trailing Space", so its two trailing spaces are not among the four.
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
    // The list folder is passed as both of the first two arguments.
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
  // Counted in UTF-16 units the tail would leave "Song"; counted in characters the emoji, "a", "."
  // and "g" go, leaving "Son".
  EXPECT_EQ(withoutLastFour(emojiTail), QStringLiteral("Son"));
}

TEST(ShowState, ComesBackAsItWasWritten) {
  ShowState show;
  show.player.url = pathFromBytes("/songs/caf\xe9 ");  // bytes that are not UTF-8, a trailing space
  show.player.position = 83.46;
  show.player.paused = true;
  show.player.key = -3;
  show.player.shown = true;
  show.player.fullScreen = true;
  show.renameNumber = QStringLiteral("20042");
  show.record = ShowRecord{QStringLiteral("Booth A"), QStringLiteral("Alpha"), 1'765'000'123'456, -2};
  const std::optional<ShowState> read = decodeShow(encodeShow(show));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(pathToBytes(read->player.url), QByteArray("/songs/caf\xe9 "));
  EXPECT_DOUBLE_EQ(read->player.position, 83.5) << "whole tenths";
  EXPECT_TRUE(read->player.paused);
  EXPECT_EQ(read->player.key, -3);
  EXPECT_TRUE(read->player.fullScreen);
  EXPECT_EQ(read->renameNumber, QStringLiteral("20042"));
  EXPECT_EQ(read->record, show.record) << "the song's record in the history, to the millisecond";
  // Nothing loaded, window hidden.
  const std::optional<ShowState> empty = decodeShow(encodeShow(ShowState{}));
  // A default ShowState must also survive the round trip, with no record and the window not shown.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->player.url.isEmpty());
  EXPECT_FALSE(empty->record.has_value());
  EXPECT_FALSE(empty->player.shown);
  // What this program did not write.
  for (const char* bytes : {"", "{", "[]", "{\"format\":2}", "not json", "{\"format\":1,\"key\":99,\"song\":\"L3M=\"}"}) {
    // Empty, cut-off, array, wrong-format and non-JSON input are all refused; only the format 1
    // text with key 99 decodes, and its key comes back as 6.
    SCOPED_TRACE(bytes);
    const std::optional<ShowState> got = decodeShow(QByteArray(bytes));
    // The one input that is accepted is picked out by the "99" in its text.
    if (std::string(bytes).find("99") != std::string::npos) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->player.key, 6) << "a key out of range is brought into it";
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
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
    // Each case gets a fresh player, so no position or length carries over.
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
