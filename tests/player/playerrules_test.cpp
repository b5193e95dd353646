// The player window's plain rules: where full screen goes, what the song
// banner says when, and how its line is drawn.
#include "media/osdbanner.h"
#include "player/screenchoice.h"
#include "player/songbanner.h"

#include <gtest/gtest.h>

namespace melvora {
namespace {

// fullScreenTarget returns the index of the screen named by the choice, even if the main window is
// on it; a name no screen has falls back to the default. The default is the largest screen other
// than the main window's, and the first of equal ones. With one screen the answer is 0, and with
// none it is -1.
TEST(ScreenChoice, PicksTheChosenScreenElseTheBiggestThatIsNotTheMainWindows) {
  const std::vector<ScreenInfo> three = {{QStringLiteral("eDP-1"), QRect(0, 0, 1920, 1080)},
                                         {QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 720)},
                                         {QStringLiteral("DP-2"), QRect(3200, 0, 3840, 2160)}};
  const std::vector<ScreenInfo> one = {{QStringLiteral("eDP-1"), QRect(0, 0, 1920, 1080)}};
  const std::vector<ScreenInfo> twins = {{QStringLiteral("A"), QRect(0, 0, 1280, 720)},
                                         {QStringLiteral("B"), QRect(1280, 0, 1280, 720)},
                                         {QStringLiteral("C"), QRect(2560, 0, 1280, 720)}};
  struct Case {
    const char* what;
    // Held by reference: the three screen lists are declared above the case array, so they outlive
    // it.
    const std::vector<ScreenInfo>& screens;
    const char* chosen;
    int mainIndex;
    int playerIndex;
    int expected;
  };
  const Case cases[] = {
      {"default: the biggest other screen", three, "", 0, 0, 2},
      {"the main window on the biggest", three, "", 2, 2, 0},
      {"chosen by name", three, "HDMI-1", 0, 2, 1},
      {"chosen even if it is the main window's", three, "eDP-1", 0, 2, 0},
      {"a screen that is gone", three, "VGA-1", 0, 0, 2},
      {"one screen: the player's own", one, "", 0, 0, 0},
      {"one screen, player unknown", one, "", -1, -1, 0},
      {"equal screens: the first other", twins, "", 1, 1, 0},
      {"main window unknown", twins, "", -1, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fullScreenTarget(c.screens, QString::fromLatin1(c.chosen), c.mainIndex, c.playerIndex), c.expected)
        << c.what;
  EXPECT_EQ(fullScreenTarget({}, QString(), -1, -1), -1);
  // The menu entry is the screen's name followed by its geometry's width × height in parentheses.
  EXPECT_EQ(screenMenuText(three[1]), QStringLiteral("HDMI-1 (1280 \u00d7 720)"));
}

// The current singer is shown before 8 s, so 7.9 shows it and 8.0 does not. The next table is
// shown in the last 30 s, so in a 200 s song that is from 170 on. With no known length only the
// start window applies.
TEST(SongBanner, SaysWhoSingsAtTheStartAndWhoIsNextNearTheEnd) {
  const BannerSongs songs{{QStringLiteral("12"), QStringLiteral("Alpha Song")},
                          BannerSong{QStringLiteral(" 7 "), QStringLiteral("Bravo Song")}};
  const QString now = QStringLiteral("Table 12 \u00b7 Alpha Song");
  const QString next = QStringLiteral("Next: Table 7 \u00b7 Bravo Song");
  struct Case {
    double position;
    std::optional<double> length;
    QString expected;
  };
  const Case cases[] = {
      {0.0, std::nullopt, now},    {7.9, 200.0, now},   {8.0, 200.0, QString()}, {169.9, 200.0, QString()},
      {170.0, 200.0, next},        {199.9, 200.0, next}, {100.0, std::nullopt, QString()},
      {5.0, 20.0, now},  // too short for both: the start wins
      {12.0, 20.0, next},
  };
  for (const Case& c : cases)
    EXPECT_EQ(songBannerText(songs, c.position, c.length), c.expected) << c.position;
  // With no next song, the end window shows nothing.
  EXPECT_EQ(songBannerText({songs.now, std::nullopt}, 190.0, 200.0), QString()) << "nobody next";
}

// The table and title are trimmed. A table of digits only, "007" too, gets "Table " put before it,
// and other names stand as typed. An empty table leaves the title alone, with no separator.
TEST(SongBanner, LinesReadAsPeopleSayThem) {
  struct Case {
    const char* table;
    const char* title;
    const char* expected;
  };
  const Case cases[] = {
      {"12", "Alpha Song", "Table 12 \u00b7 Alpha Song"},
      {"  Room 3 ", " Bravo ", "Room 3 \u00b7 Bravo"},
      {"Booth A", "Alpha Song", "Booth A \u00b7 Alpha Song"},
      {"007", "Alpha Song", "Table 007 \u00b7 Alpha Song"},
      {"", "Charlie", "Charlie"},
      // As the library names songs: a dot in a title is not an extension.
      {"5", "The Killers \u2013 Mr. Brightside", "Table 5 \u00b7 The Killers \u2013 Mr. Brightside"},
      {"5", "AC/DC \u2013 T.N.T", "Table 5 \u00b7 AC/DC \u2013 T.N.T"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bannerLine({QString::fromUtf8(c.table), QString::fromUtf8(c.title)}), QString::fromUtf8(c.expected));
}

TEST(OsdBanner, TheLineSitsOnTheBottomOfThePictureNotOnTheBars) {
  // A 4:3 picture on a 1280×720 screen: bars of 160 at the sides.
  const OsdArea screen{1280, 720, 160, 160, 0, 0};
  const QString events = QString::fromUtf8(bannerAssEvents(QStringLiteral("Table 12 \u00b7 Alpha Song"), screen));
  const QStringList lines = events.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  // The band runs between the side bars, from x 160 to 1280 − 160 = 1120, and covers the bottom 60
  // of the 720 rows.
  EXPECT_TRUE(lines[0].contains(QStringLiteral("m 160 660 l 1120 660 1120 720 160 720"))) << qPrintable(lines[0]);
  // 720 / 18 = 40.
  EXPECT_TRUE(lines[1].contains(QStringLiteral("\\fs40"))) << "a eighteenth of 720";
  // x 640 is the middle of the screen, and y 690 is halfway down the band from 660 to 720.
  EXPECT_TRUE(lines[1].contains(QStringLiteral("\\pos(640,690)")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("}Table 12 \u00b7 Alpha Song")));

  // A wide picture letterboxed in the small window: the band is inside it.
  const QString boxed = QString::fromUtf8(bannerAssEvents(QStringLiteral("x"), {545, 325, 0, 0, 60, 59}));
  // 325 − 59 = 266, so the band ends on the picture's lower edge, above the bottom bar.
  EXPECT_TRUE(boxed.contains(QStringLiteral("545 266"))) << qPrintable(boxed);

  // Empty text or an area with no size gives no events at all.
  EXPECT_TRUE(bannerAssEvents(QString(), screen).isEmpty());
  EXPECT_TRUE(bannerAssEvents(QStringLiteral("x"), OsdArea{}).isEmpty()) << "no picture yet";
}

TEST(OsdBanner, ALongTitleShrinksThenTakesASecondLineAndIsCutOnlyBeyondTwo) {
  const OsdArea screen{1280, 720, 0, 0, 0, 0};
  const QString medium = QString::fromUtf8(bannerAssEvents(QString(70, QLatin1Char('m')), screen));
  // At the full size of 40, 70 letters do not fit in 1280, so the size drops while the text stays
  // one uncut line.
  EXPECT_FALSE(medium.contains(QStringLiteral("\\fs40"))) << "shrunk to fit";
  EXPECT_FALSE(medium.contains(QStringLiteral("\u2026")));
  EXPECT_FALSE(medium.contains(QStringLiteral("\\N")));

  // On a 1080p TV a long name takes two lines, split where they are most
  // even, and the band grows to hold them.
  const QString longest = QStringLiteral(
      "Next: Table 7 \u00b7 Meat Loaf \u2013 Bat Out Of Hell (Live At The Beacon Theatre, New York, 1987, Remastered)");
  const QStringList two = QString::fromUtf8(bannerAssEvents(longest, {1920, 1080, 0, 0, 0, 0})).split(QLatin1Char('\n'));
  ASSERT_EQ(two.size(), 2);
  EXPECT_FALSE(two[1].contains(QStringLiteral("\u2026")));
  EXPECT_TRUE(two[1].endsWith(QStringLiteral("}Next: Table 7 \u00b7 Meat Loaf \u2013 Bat Out Of Hell (Live\\N"
                                             "At The Beacon Theatre, New York, 1987, Remastered)")))
      << qPrintable(two[1]);
  // 1080 / 18 = 60. Each half fits at that size, so splitting beats shrinking.
  EXPECT_TRUE(two[1].contains(QStringLiteral("\\fs60"))) << "each line fits at the full size";
  // The band starts at 918 and so is 162 high, taller than one line needs.
  EXPECT_TRUE(two[0].contains(QStringLiteral("m 0 918 l 1920 918"))) << qPrintable(two[0]);

  const QString huge = QString::fromUtf8(bannerAssEvents(QString(300, QLatin1Char('m')), screen));
  EXPECT_TRUE(huge.contains(QStringLiteral("\u2026")));
  EXPECT_EQ(huge.count(QStringLiteral("\\N")), 1) << "two lines at most";
  // 24 = 0.6 × 40. Once at that floor the text is cut with an ellipsis. In ASS, \q2 turns off
  // automatic wrapping, so only the explicit \N breaks the line.
  EXPECT_TRUE(huge.contains(QStringLiteral("\\fs24"))) << "never below six tenths";
  EXPECT_TRUE(huge.contains(QStringLiteral("\\q2")));
}

TEST(OsdBanner, TitlesNeverBecomeMarkup) {
  // A brace is escaped as "\{". A backslash gets a word joiner (U+2060) after it, so it cannot
  // start an override tag or a \N.
  EXPECT_EQ(escapedAssText(QStringLiteral("{\\fs200}Big")), QStringLiteral("\\{\\\u2060fs200}Big"));
  EXPECT_EQ(escapedAssText(QStringLiteral("a\\Nb")), QStringLiteral("a\\\u2060Nb"));
  EXPECT_EQ(escapedAssText(QStringLiteral("one\ntwo")), QStringLiteral("one two"));
  const QByteArray events = bannerAssEvents(QStringLiteral("Table 1 \u00b7 {\\p1}m 0 0\nl 9 9"), {1280, 720, 0, 0, 0, 0});
  // A single newline means exactly two event lines: the band and the text. The title's braces and
  // newline did not add any.
  EXPECT_EQ(events.count('\n'), 1) << "one band and one text event, nothing injected";
}

}  // namespace
}  // namespace melvora
