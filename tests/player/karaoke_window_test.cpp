// Karaoke songs in the shown player window, drawn by libmpv through GL
// under Xvfb: a CD+G pair and a zipped pair are drawn, seeks and Stop then
// Play redraw the picture, the time goes on through still graphics, and
// the key and sound-track controls of the bar, the menu and the keyboard.
#include "media/mpvvideowidget.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "player/playersettings.h"
#include "tests/support/quietplayer.h"
#include "tests/support/screenshot.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/wait.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace melvora {
namespace {

using test::settle;
using test::waitFor;

// True only once the widget has a native window and the window system reports it exposed; every
// later screen read waits on this, since an unexposed window has nothing on screen to read.
bool exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

// Share of the picture's pixels in the CD+G's blue background.
double blueShare(QWidget* window) {
  // Only this fixed rectangle from the window's top left corner is read back; at 545 by 300 that
  // is 163500 pixels.
  const QImage image = test::onScreen(*window, QRect(0, 0, 545, 300));
  qint64 blue = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // A pixel counts as the background's blue only when blue is high and red and green are both
      // low, so black, white or mixed colours never count.
      if (c.blue() > 180 && c.red() < 80 && c.green() < 80) ++blue;
    }
  // The result is a fraction from 0 to 1; for example 30000 blue pixels of 163500 gives about
  // 0.18, which is above kDrawn.
  return static_cast<double>(blue) / (static_cast<double>(image.width()) * image.height());
}

// The CD+G picture fills about a third of the picture area; black is none.
constexpr double kDrawn = 0.15;

// Builds the test songs in a temporary folder that is removed, with every file in it, when the
// object goes out of scope: a bare CD+G with a same-named tone beside it, and a zip holding that
// pair under the same base name.
struct Songs {
  QTemporaryDir dir;
  QString cdg, zip;
  Songs() {
    const QDir d(dir.path());
    cdg = d.filePath(QStringLiteral("Song.cdg"));
    // The graphics stand still from 0.5 s to 3.5 s.
    EXPECT_TRUE(test::writeCdg(cdg, {8.0, 0.5, 3.5}));
    // The tone is written next to the graphics as Song.mp3, the name the zip step below reads, so
    // the pair shares a base name.
    EXPECT_FALSE(test::makeTone(dir.path(), QStringLiteral("Song"), 440, 8.0).isEmpty());
    zip = d.filePath(QStringLiteral("Song pack.zip"));
    // These are EXPECT checks, so the constructor finishes even when a file could not be made; a
    // missing file then shows up as a failed wait in the test.
    EXPECT_TRUE(test::writeZip(zip, {{"Song.cdg", cdg}, {"Song.mp3", d.filePath(QStringLiteral("Song.mp3"))}}));
  }
};

// The player bar's label that starts with `prefix`, its button with the
// tool tip `tip`, and its menu's item `text`; null when there is none.
QLabel* barLabel(MediaPlayerControl& control, const char* prefix) {
  // Searches every QLabel below the control, however deeply nested, and returns the first match.
  for (QLabel* label : control.findChildren<QLabel*>())
    if (label->text().startsWith(QString::fromLatin1(prefix))) return label;
  return nullptr;
}
// Matches the tool tip exactly, so buttons are found by the text a user sees on hover.
QToolButton* barButton(MediaPlayerControl& control, const char* tip) {
  for (QToolButton* button : control.findChildren<QToolButton*>())
    if (button->toolTip() == QString::fromLatin1(tip)) return button;
  return nullptr;
}
QAction* menuAction(MediaPlayerControl& control, const char* text) {
  // Looks only at the top level of the context menu; items inside submenus are not searched.
  for (QAction* action : control.contextMenu().actions())
    if (action->text() == QString::fromLatin1(text)) return action;
  return nullptr;
}

TEST(KaraokeWindow, APairIsDrawnAndRedrawnAfterSeeksWhileTheTimeFollowsTheSound) {
  Songs songs;
  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  MpvPlayer& player = window->WindowsMediaPlayer1->player();

  std::vector<double> positions;
  // Records every reported position, so the gap check below can count updates that arrived while
  // the graphics stood still.
  QObject::connect(&player, &MpvPlayer::positionChanged, [&](double s) { positions.push_back(s); });
  player.setURL(songs.cdg);
  // The lambda reads the screen again on each poll, until the blue share passes the threshold or
  // the wait gives up.
  ASSERT_TRUE(waitFor([&] { return blueShare(window) > kDrawn; })) << "the CD+G picture is drawn";
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 3.0; }));
  // Counts updates strictly between 1.0 s and 3.0 s, inside the 0.5 s to 3.5 s still span, so each
  // counted update was sent while no new graphics came.
  const auto inGap = std::count_if(positions.begin(), positions.end(), [](double s) { return s > 1.0 && s < 3.0; });
  EXPECT_GE(inGap, 5) << "the time goes on while the graphics stand still";

  // Each step acts on the player, then waits until the position lies between from + 0.2 and to:
  // the seek to 5.0 must land between 5.2 and 6.5 s, and Stop then Play between 0.2 and 1.5 s.
  struct Step {
    const char* name;
    void (*go)(MpvPlayer&);
    double from, to;  // where the song plays on after it
  };
  const Step steps[] = {
      {"seek forward", [](MpvPlayer& p) { p.seek(5.0); }, 5.0, 6.5},
      {"seek back", [](MpvPlayer& p) { p.seek(4.0); }, 4.0, 5.5},
      {"stop then play", [](MpvPlayer& p) { p.stop(); p.play(); }, 0.0, 1.5},
  };
  for (const Step& step : steps) {
    // Names the failing step in any message raised inside the loop.
    SCOPED_TRACE(step.name);
    step.go(player);
    ASSERT_TRUE(waitFor([&] {
      return player.currentPosition() > step.from + 0.2 && player.currentPosition() < step.to;
    }));
    // Gives the picture a moment to be redrawn after the position check passes, before the screen
    // is read.
    settle(200);
    EXPECT_GT(blueShare(window), kDrawn) << "the picture is whole again";
  }
}

TEST(KaraokeWindow, AZippedPairStartedHiddenIsDrawnWhenTheWindowComesUp) {
  Songs songs;
  PlayerHost host(test::quietPlayer());
  // The song is started before the window is ever shown, so it plays while hidden.
  host.player().setURL(songs.zip);
  ASSERT_TRUE(waitFor([&] { return host.player().currentPosition() > 4.0; })) << "plays while hidden";
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(host.window()); }));
  // Checked only after the window appears, so the picture must be drawn when the window comes up,
  // not only as new graphics arrive.
  EXPECT_TRUE(waitFor([&] { return blueShare(host.window()) > kDrawn; })) << "drawn whole, from the song's start";
  EXPECT_EQ(host.player().currentURL(), songs.zip);
}

TEST(KaraokeWindow, TheKeyFollowsTheBarTheMenuAndTheKeyboard) {
  Songs songs;
  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  // Makes the window active before the keyboard steps below send their keys to it.
  window->activateWindow();
  MediaPlayerControl& control = *window->WindowsMediaPlayer1;
  MpvPlayer& player = control.player();
  player.setURL(songs.cdg);
  // Waits until a song is loaded, since the key label and controls are checked against it.
  ASSERT_TRUE(waitFor([&] { return player.hasMedia(); }));

  QLabel* label = barLabel(control, "Key");
  ASSERT_NE(label, nullptr);
  auto button = [&](const char* tip) { return barButton(control, tip); };
  auto action = [&](const char* text) { return menuAction(control, text); };
  ASSERT_NE(button("Key Up"), nullptr);
  ASSERT_NE(button("Key Down"), nullptr);
  // ASSERT inside the loop stops the test at the first missing item, and the streamed text names
  // it.
  for (const char* text : {"Key Up", "Key Down", "Original Key"}) ASSERT_NE(action(text), nullptr) << text;

  // Steps run in order and each builds on the last: key is the expected value after the step, and
  // shown the expected label text.
  struct Step {
    const char* name;
    std::function<void()> act;
    int key;
    const char* shown;
  };
  // From 0 the key goes up to +1 and +2, then down to -1; nine Down clicks from -1 would reach -10
  // but stop at -6, and fourteen keypad + presses from -6 would reach +8 but stop at +6. Original
  // Key returns to 0, and loading another song resets +1 to 0.
  const Step steps[] = {
      {"bar +", [&] { button("Key Up")->click(); }, 1, "Key +1"},
      {"main key +", [&] { QTest::keyClick(window, Qt::Key_Plus); }, 2, "Key +2"},
      {"menu Key Down", [&] { action("Key Down")->trigger(); }, 1, "Key +1"},
      {"keypad -", [&] { QTest::keyClick(window, Qt::Key_Minus, Qt::KeypadModifier); }, 0, "Key 0"},
      {"main key -", [&] { QTest::keyClick(window, Qt::Key_Minus); }, -1, "Key \u22121"},
      {"bar - past the lowest",
       [&] {
         for (int i = 0; i < 9; ++i) button("Key Down")->click();
       },
       -6, "Key \u22126"},
      {"keypad + past the highest",
       [&] {
         for (int i = 0; i < 14; ++i) QTest::keyClick(window, Qt::Key_Plus, Qt::KeypadModifier);
       },
       6, "Key +6"},
      {"Original Key", [&] { action("Original Key")->trigger(); }, 0, "Key 0"},
      {"menu Key Up", [&] { action("Key Up")->trigger(); }, 1, "Key +1"},
      {"a new song", [&] { player.setURL(songs.zip); }, 0, "Key 0"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // The player's value and the bar's label are both compared in each step, so a change that
    // reaches only one of them fails.
    EXPECT_EQ(player.key(), step.key);
    EXPECT_EQ(label->text(), QString::fromUtf8(step.shown));
  }
}

TEST(KaraokeWindow, TheTempoFollowsTheBarAndTheMenuAndEvenLoudnessIsRemembered) {
  Songs songs;
  QTemporaryDir dir;
  const QString settingsFile = dir.filePath(QStringLiteral("player.conf"));
  // Settings go to a file in a temporary folder, so the test can read back what the player stored
  // without touching real settings.
  PlayerHost host(test::quietPlayer(), settingsFile);
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  MediaPlayerControl& control = *window->WindowsMediaPlayer1;
  MpvPlayer& player = control.player();
  player.setURL(songs.cdg);
  ASSERT_TRUE(waitFor([&] { return player.hasMedia(); }));

  QLabel* label = barLabel(control, "Tempo");
  ASSERT_NE(label, nullptr);
  // Before any change the label shows the song's normal speed.
  EXPECT_EQ(label->text(), QStringLiteral("Tempo 100%"));
  auto button = [&](const char* tip) { return barButton(control, tip); };
  auto action = [&](const char* text) { return menuAction(control, text); };
  ASSERT_NE(button("Tempo Up"), nullptr);
  ASSERT_NE(button("Tempo Down"), nullptr);
  for (const char* text : {"Tempo Up", "Tempo Down", "Original Tempo", "Even Loudness"})
    ASSERT_NE(action(text), nullptr) << text;

  struct Step {
    const char* name;
    std::function<void()> act;
    int tempo;
  };
  // Steps run in order, each Up or Down moving the tempo by 5 percent within 80 to 120: six Up
  // from 105 would reach 135 but stop at 120, and ten Down from 120 would reach 70 but stop at 80.
  // The console step sets 110 directly, and a new song resets it to 100.
  const Step steps[] = {
      {"bar +", [&] { button("Tempo Up")->click(); }, 105},
      {"menu Tempo Up past the highest", [&] {
         for (int i = 0; i < 6; ++i) action("Tempo Up")->trigger();
       }, 120},
      {"bar - past the lowest", [&] {
         for (int i = 0; i < 10; ++i) button("Tempo Down")->click();
       }, 80},
      {"Original Tempo", [&] { action("Original Tempo")->trigger(); }, 100},
      {"menu Tempo Down", [&] { action("Tempo Down")->trigger(); }, 95},
      {"the console", [&] { host.setTempo(110); }, 110},
      {"a new song", [&] { player.setURL(songs.zip); }, 100},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(player.tempo(), step.tempo);
    // The host's now-playing record must match the player too, so the console sees every change,
    // however it was made.
    EXPECT_EQ(host.nowPlaying().tempo, step.tempo);
    // The expected label is built from the step's value, for example "Tempo 95%".
    EXPECT_EQ(label->text(), QStringLiteral("Tempo %1%").arg(step.tempo));
  }

  // Even Loudness: on at first, a check item, kept for the next run.
  QAction* levelling = action("Even Loudness");
  EXPECT_TRUE(levelling->isCheckable());
  EXPECT_TRUE(levelling->isChecked());
  EXPECT_TRUE(player.isLevellingOn());
  levelling->trigger();
  EXPECT_FALSE(player.isLevellingOn());
  // A new PlayerSettings reads the file again, so this passes only if the switch-off was written
  // to the file.
  EXPECT_FALSE(PlayerSettings(settingsFile).evenLoudness());
}

TEST(KaraokeWindow, TheMenuOffersTheSoundTracksOfAFileWithSeveral) {
  QTemporaryDir dir;
  // One file with two sound tracks at two different pitches, and one file with a single track.
  const QString two = test::makeTwoTrackFile(dir.path(), QStringLiteral("two"), 440, 660, 8.0);
  ASSERT_FALSE(two.isEmpty());
  const QString one = test::makeTone(dir.path(), QStringLiteral("one"), 440, 8.0);
  ASSERT_FALSE(one.isEmpty());
  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(host.window()); }));
  MediaPlayerControl& control = *host.window()->WindowsMediaPlayer1;
  MpvPlayer& player = control.player();
  // Returns the Audio Track submenu only while its item is visible; it returns null both when the
  // item is hidden and when there is no such item.
  auto trackMenu = [&]() -> QMenu* {
    for (QAction* a : control.contextMenu().actions())
      if (a->text() == QStringLiteral("Audio Track")) return a->isVisible() ? a->menu() : nullptr;
    return nullptr;
  };

  player.setURL(one);
  // Waits until playback is under way before the menu is checked.
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; }));
  EXPECT_EQ(trackMenu(), nullptr) << "one track: nothing to choose";

  player.setURL(two);
  // The menu is checked only once it is shown and the song is playing, since the track list can
  // come after the load starts.
  ASSERT_TRUE(waitFor([&] { return trackMenu() != nullptr && player.currentPosition() > 0.3; }));
  QList<QAction*> tracks = trackMenu()->actions();
  ASSERT_EQ(tracks.size(), 2);
  // Each item reads the track's title, its language in brackets, an en dash and its number counted
  // from 1.
  EXPECT_EQ(tracks[0]->text(), QStringLiteral("Guide vocal (eng) \u2013 1"));
  EXPECT_EQ(tracks[1]->text(), QStringLiteral("Instrumental (eng) \u2013 2"));
  EXPECT_TRUE(tracks[0]->isChecked());
  EXPECT_FALSE(tracks[1]->isChecked());

  // The position before switching lets the test show afterward that playback moves on past it.
  const double before = player.currentPosition();
  tracks[1]->trigger();
  EXPECT_TRUE(waitFor([&] {
    // The menu and its items are looked up again on each poll instead of reusing tracks, so the
    // check sees the menu as it is after the switch; an empty list stands for a hidden menu.
    const QList<QAction*> now = trackMenu() ? trackMenu()->actions() : QList<QAction*>();
    return now.size() == 2 && !now[0]->isChecked() && now[1]->isChecked();
  })) << "the chosen track is checked, alone";
  EXPECT_TRUE(player.isPlaying()) << "switched without stopping";
  EXPECT_TRUE(waitFor([&] { return player.currentPosition() > before + 0.3; }));
}

}  // namespace
}  // namespace melvora
