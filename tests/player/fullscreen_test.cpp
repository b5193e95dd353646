// The singers' screen on a display of two monitors (tests/support/dualscreen.h)
// with a real window manager, real libmpv drawing, real mouse clicks and key
// presses (xdotool) and screenshots of the monitors: every way in and out of
// full screen, the screen it goes to and the one remembered, the bar and
// pointer hiding, the main window staying usable, and the song banner.
#include "app/form1.h"
#include "common/pathcodec.h"
#include "media/mpvplayer.h"
#include "queue/songliststore.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/services.h"
#include "media/mpvvideowidget.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "player/playersettings.h"
#include "player/songbanner.h"
#include "sanitize/gldrivers.h"
#include "tests/support/quietplayer.h"
#include "tests/support/dualscreen.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace melvora {
namespace {

using test::settle;
using test::waitFor;

// Returns the first screen with that exact name, or nullptr. MainWindow dereferences the result
// without a check, and SetUp asserts that both screens exist.
QScreen* screenNamed(const char* name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == QLatin1String(name)) return screen;
  return nullptr;
}

// Runs xdotool to completion, with its error output forwarded to this process. Returns false if it
// does not finish within 10 s or exits with a non-zero code.
bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("xdotool"), arguments);
  return process.waitForFinished(10000) && process.exitCode() == 0;
}

// An ASSERT inside a void helper ends only the helper, not the test, so a failed key press is
// reported and the caller goes on.
void key(const QString& name) { ASSERT_TRUE(xdotool({QStringLiteral("key"), name})); }

// Moves the pointer to a global point, then clicks `button` (1 is the left button, 3 the right)
// `repeat` times, 60 ms apart; a repeat of 2 is a double-click.
void clickAt(QPoint global, int button = 1, int repeat = 1) {
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                       QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                       QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)}));
}

void moveMouse(QPoint global) {
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}));
}

// What the monitor shows, read back from the X server; kept as a file too
// when MELVORA_SHOT_DIR names a folder, for a person to look at.
QImage shot(QScreen* screen, const char* keepAs = nullptr) {
  // grabWindow(0) grabs the whole screen. Converting to RGB32 lets pixel() return plain RGB values
  // for the checks.
  const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  const QString dir = qEnvironmentVariable("MELVORA_SHOT_DIR");
  if (keepAs && !dir.isEmpty()) image.save(dir + QLatin1Char('/') + QLatin1String(keepAs) + QStringLiteral(".png"));
  return image;
}

bool colourful(QRgb pixel) {
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}

// Share of clearly coloured pixels in a column band of the image.
double colourfulShare(const QImage& image, const QRect& area) {
  qint64 coloured = 0, all = 0;
  // Samples every third row and column: a 60×540 band gives 20 × 180 = 3600 samples.
  for (int y = area.top(); y <= area.bottom(); y += 3)
    for (int x = area.left(); x <= area.right(); x += 3, ++all)
      if (colourful(image.pixel(x, y))) ++coloured;
  // An empty area gives 0 rather than a division by zero.
  return all ? static_cast<double>(coloured) / static_cast<double>(all) : 0.0;
}

// Samples every row and every second column. A pixel counts as bright when its grey value is above
// 235, as white text is.
double brightShare(const QImage& image, const QRect& area) {
  qint64 bright = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); x += 2, ++all)
      if (qGray(image.pixel(x, y)) > 235) ++bright;
  return all ? static_cast<double>(bright) / static_cast<double>(all) : 0.0;
}

// A stand-in for the main window on the operator's screen: a button that
// counts its clicks and a text box.
struct MainWindow {
  // The button and the edit box are created as children of window, which deletes them.
  QWidget window;
  QPushButton* button = new QPushButton(QStringLiteral("Count"), &window);
  QLineEdit* edit = new QLineEdit(&window);
  int clicks = 0;

  MainWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    layout->addWidget(edit);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.resize(400, 200);
    // Placed 60,80 into the operator's screen, so clicks aimed at it never land on the TV.
    window.move(screenNamed(test::DualScreen::kMainName)->geometry().topLeft() + QPoint(60, 80));
    window.show();
  }
};

class FullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_NE(screenNamed(test::DualScreen::kMainName), nullptr);
    ASSERT_NE(screenNamed(test::DualScreen::kTvName), nullptr);
    test::ClipRecipe recipe;
    // A 60-second clip, so it does not end during a test.
    recipe.seconds = 60;
    clip_ = test::sharedClip(recipe);
    ASSERT_FALSE(clip_.isEmpty());
  }

  // Each test has its own settings file in its temporary folder, so a screen remembered in one
  // test does not carry into another.
  QString settingsFile() const { return dir_.filePath(QStringLiteral("player.conf")); }

  // The player shown for the main window, playing the clip on screen.
  void startPlayer(MainWindow& main) {
    // The host reads and writes the player settings in this file; the screen-memory test starts
    // several hosts on it one after another.
    host_ = std::make_unique<PlayerHost>(test::quietPlayer(), settingsFile());
    host_->player().setURL(clip_);
    host_->show(&main.window);
    window_ = host_->window();
    ASSERT_TRUE(waitFor([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
    // Waits up to 20 s for the clip to load and play past 0.3 s before the window's geometry is
    // taken.
    ASSERT_TRUE(waitFor([&] { return player().hasMedia() && player().currentPosition() > 0.3; }, 20000));
    // The window's place and size before any full screen; backToNormal compares against it.
    normal_ = window_->geometry();
  }

  MpvPlayer& player() { return host_->mpvPlayer(); }
  // Reads the window's current component each time it is called, not a stored one.
  MediaPlayerControl& control() { return *window_->WindowsMediaPlayer1; }

  void activatePlayer() {
    window_->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window_->isActiveWindow(); })) << "the player window never took the keyboard";
  }

  // The centre of the video in global coordinates: the target for double-clicks and right-clicks
  // on the picture.
  QPoint pictureCentre() { return control().video().mapToGlobal(control().video().rect().center()); }

  // All three must hold: the full-screen state, the window exactly on the screen's geometry, and
  // the video as wide as the screen, so a window that is full but too small fails.
  bool coversScreen(QScreen* screen) {
    return window_->isFullScreen() && window_->geometry() == screen->geometry() &&
           control().video().width() == screen->geometry().width();
  }

  std::string describe() {
    const QRect g = window_->geometry();
    return QStringLiteral("%1,%2 %3x%4 full=%5 normal %6,%7 %8x%9 flags %10")
        .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(window_->isFullScreen())
        .arg(normal_.x()).arg(normal_.y()).arg(normal_.width()).arg(normal_.height())
        .arg(static_cast<int>(window_->windowFlags()), 0, 16)
        .toStdString();
  }

  // The 4:3 test picture filling the height of a 16:9 screen.
  static bool showsWholePicture(QScreen* screen) {
    const QImage image = shot(screen);
    const int bar = (image.width() - image.height() * 4 / 3) / 2;
    const int h = image.height();
    return colourfulShare(image, QRect(bar + 10, h / 8, 60, h * 3 / 4)) > 0.2 &&
           colourfulShare(image, QRect(image.width() - bar - 70, h / 8, 60, h * 3 / 4)) > 0.2 &&
           colourfulShare(image, QRect(4, 4, bar - 14, h - 8)) < 0.01 &&
           colourfulShare(image, QRect(image.width() - bar + 10, 4, bar - 14, h - 8)) < 0.01;
  }

  bool backToNormal() {
    // 545×353 is the component's design geometry inside the window.
    return !window_->isFullScreen() && window_->geometry() == normal_ && control().geometry() == QRect(0, 0, 545, 353);
  }

  QTemporaryDir dir_;
  QString clip_;
  std::unique_ptr<PlayerHost> host_;
  DisplayK* window_ = nullptr;
  QRect normal_;
};

TEST_F(FullScreen, EveryWayInAndOutFillsTheTvWithThePictureAndBringsTheWindowBack) {
  MainWindow main;
  startPlayer(main);
  QScreen* tv = screenNamed(test::DualScreen::kTvName);

  struct Way {
    const char* name;
    std::function<void()> act;
  };
  // Two clicks 60 ms apart on the picture, which the player takes as a double-click.
  const auto doubleClick = [&] { clickAt(pictureCentre(), 1, 2); };
  const auto barButton = [&] {
    control().setFullScreenShown(control().isFullScreenShown());  // wakes the bar
    QToolButton* button = nullptr;
    for (QToolButton* b : control().findChildren<QToolButton*>())
      if (b->toolTip().contains(QStringLiteral("Full Screen"))) button = b;
    ASSERT_NE(button, nullptr);
    clickAt(button->mapToGlobal(button->rect().center()));
  };
  const auto menuItem = [&] {
    // Button 3 is the right button, which opens the context menu on the picture.
    clickAt(pictureCentre(), 3);
    QMenu& menu = control().contextMenu();
    ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
    QAction* item = nullptr;
    for (QAction* action : menu.actions())
      if (action->text() == QStringLiteral("Full Screen")) item = action;
    ASSERT_NE(item, nullptr);
    clickAt(menu.mapToGlobal(menu.actionGeometry(item).center()));
  };
  // Returns a closure that captures the key name by value, so the string it points to is still
  // valid when the closure runs later. The player is activated first, so the key press goes to it.
  const auto press = [&](const char* name) {
    return [&, name] {
      activatePlayer();
      key(QString::fromLatin1(name));
    };
  };
  // ins and outs are paired by index, so each way in is tried once with a different way out:
  // double-click in and Esc out, bar button in and F11 out, and so on.
  const std::vector<Way> ins = {{"double-click", doubleClick}, {"bar button", barButton}, {"F11", press("F11")},
                                {"F", press("f")},             {"menu", menuItem}};
  const std::vector<Way> outs = {{"Esc", press("Escape")}, {"F11", press("F11")}, {"F", press("f")},
                                 {"double-click", doubleClick}, {"bar button", barButton}};
  // Carried from round to round, so every full-screen change must leave playback moving.
  double position = player().currentPosition();
  for (size_t i = 0; i < ins.size(); ++i) {
    SCOPED_TRACE(std::string("in by ") + ins[i].name + ", out by " + outs[i].name);
    ins[i].act();
    ASSERT_TRUE(waitFor([&] { return coversScreen(tv); })) << "geometry " << window_->geometry().x() << ","
                                                             << window_->geometry().y() << " "
                                                             << window_->geometry().width() << "x"
                                                             << window_->geometry().height();
    EXPECT_TRUE(control().contextMenu().actions().size() > 0);
    // The 4:3 clip on the 16:9 TV: 960 of the 1280 columns, black bars of
    // 160 at the sides.
    ASSERT_TRUE(waitFor([&] { return showsWholePicture(tv); })) << "the TV does not show the picture filled, aspect kept";
    EXPECT_GT(player().currentPosition(), position) << "playback stopped";
    position = player().currentPosition();

    outs[i].act();
    ASSERT_TRUE(waitFor([&] { return backToNormal(); })) << "not back at the design size and place: " << describe();
    EXPECT_FALSE(player().isPaused());
    // Gives playback 300 ms to move on after leaving full screen before the position is compared.
    settle(300);
    EXPECT_GT(player().currentPosition(), position) << "playback stopped";
    position = player().currentPosition();
  }
}

TEST_F(FullScreen, TheBarAndPointerRestOutOfSightAndTheMainWindowStaysUsable) {
  MainWindow main;
  startPlayer(main);
  QScreen* tv = screenNamed(test::DualScreen::kTvName);
  activatePlayer();
  key(QStringLiteral("F11"));
  ASSERT_TRUE(waitFor([&] { return coversScreen(tv); }));
  // Moving the pointer onto the picture is a use, and it brings the bar up.
  moveMouse(pictureCentre());
  ASSERT_TRUE(waitFor([&] { return control().isBarShown(); }));
  // The bar must hide within kIdleHideMs plus 2 s of slack.
  ASSERT_TRUE(waitFor([&] { return !control().isBarShown(); }, MediaPlayerControl::kIdleHideMs + 2000));
  EXPECT_EQ(control().video().cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(control().video().height(), tv->geometry().height()) << "the picture takes the bar's room";
  // A different point from the last one, so this is a real motion that shows the bar again.
  moveMouse(pictureCentre() + QPoint(40, 20));
  ASSERT_TRUE(waitFor([&] { return control().isBarShown(); }));
  EXPECT_NE(control().video().cursor().shape(), Qt::BlankCursor);

  // The operator works on in the main window on the other screen.
  clickAt(main.button->mapToGlobal(main.button->rect().center()));
  ASSERT_TRUE(waitFor([&] { return main.clicks == 1; }));
  clickAt(main.edit->mapToGlobal(main.edit->rect().center()));
  ASSERT_TRUE(waitFor([&] { return main.edit->hasFocus(); }));
  ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("table 7")}));
  EXPECT_TRUE(waitFor([&] { return main.edit->text() == QStringLiteral("table 7"); }));
  EXPECT_TRUE(coversScreen(tv)) << "the singers' screen must stay full";
  // The text box has focus, so this f is typed there and does not toggle the player.
  key(QStringLiteral("f"));  // typed into the main window: nothing changes
  settle(300);
  EXPECT_TRUE(coversScreen(tv));
}

TEST_F(FullScreen, TheChosenScreenIsRememberedByNameAndAScreenThatIsGoneFallsBack) {
  QScreen* tv = screenNamed(test::DualScreen::kTvName);
  QScreen* operatorScreen = screenNamed(test::DualScreen::kMainName);
  {
    MainWindow main;
    startPlayer(main);
    // No screen is stored yet, so this is the default choice.
    EXPECT_EQ(window_->fullScreenScreen(), tv) << "the biggest screen that is not the main window's";
    // Picked in the "Screen" menu: listed by name and size.
    clickAt(pictureCentre(), 3);
    QMenu& menu = control().contextMenu();
    ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
    QMenu* screens = nullptr;
    for (QAction* action : menu.actions())
      if (action->text() == QStringLiteral("Screen")) screens = action->menu();
    ASSERT_NE(screens, nullptr);
    QStringList items;
    // Checked items get " *" added, so the expected list also records which screen is chosen.
    for (QAction* action : screens->actions()) items << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
    EXPECT_EQ(items, QStringList({QStringLiteral("DUMMY0 (1024 \u00d7 768)"), QStringLiteral("DUMMY1 (1280 \u00d7 720) *")}));
    // The menu is closed first; the screen is then picked by triggering its action directly.
    menu.close();
    // The first item is the operator's screen, as the expected list above shows.
    screens->actions().first()->trigger();
    EXPECT_EQ(window_->fullScreenScreen(), operatorScreen);
    activatePlayer();
    key(QStringLiteral("F11"));
    ASSERT_TRUE(waitFor([&] { return coversScreen(operatorScreen); }));
    // The 400×300 area at 300,200 lies inside the operator's 1024×768 screen.
    ASSERT_TRUE(waitFor([&] { return colourfulShare(shot(operatorScreen), QRect(300, 200, 400, 300)) > 0.3; }));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitFor([&] { return backToNormal(); }));
    // The host is destroyed inside the block, so this run is over before the next host starts on
    // the same settings file.
    host_.reset();
  }
  {
    MainWindow main;
    startPlayer(main);
    EXPECT_EQ(window_->fullScreenScreen(), operatorScreen) << "remembered across runs";
    host_.reset();
  }
  {
    // Writes a screen name that no monitor has straight into the settings file.
    PlayerSettings settings(settingsFile());
    settings.setFullScreenScreen(QStringLiteral("HDMI-9"));
  }
  MainWindow main;
  startPlayer(main);
  // A stored name that no screen has falls back to the same choice as when nothing is stored.
  EXPECT_EQ(window_->fullScreenScreen(), tv) << "a screen that is gone falls back to the default";
}

TEST_F(FullScreen, TheSongBannerSaysWhoSingsAtTheStartAndWhoIsNextNearTheEnd) {
  MainWindow main;
  startPlayer(main);
  QScreen* tv = screenNamed(test::DualScreen::kTvName);
  host_->player().setURL(clip_);
  // The function gives the song now and the one after it. The overlay shows them as "Table 12 ·
  // Alpha Song" and later "Next: Table 7 · Bravo Song", as the checks below read.
  host_->showSongBanner([] {
    return BannerSongs{{QStringLiteral("12"), QStringLiteral("Alpha Song")},
                       BannerSong{QStringLiteral("7"), QStringLiteral("Bravo Song")}};
  });
  ASSERT_TRUE(waitFor([&] { return player().hasMedia(); }, 20000));
  activatePlayer();
  key(QStringLiteral("F11"));
  ASSERT_TRUE(waitFor([&] { return coversScreen(tv); }));
  moveMouse(tv->geometry().center());
  // The bar is waited out, so it does not cover the banner in the screenshots.
  ASSERT_TRUE(waitFor([&] { return !control().isBarShown(); }, MediaPlayerControl::kIdleHideMs + 2000));
  // The overlay events are bytes, so the expected line is converted to UTF-8 before it is searched
  // for.
  ASSERT_TRUE(waitFor([&] { return player().overlayEvents().contains(QStringLiteral("Table 12 \u00b7 Alpha Song").toUtf8()); }))
      << player().overlayEvents().constData() << " / " << qPrintable(player().overlayText());
  // White text on a dark band at the bottom of the picture, sized for the
  // room: about a eighteenth of the 720 lines.
  EXPECT_TRUE(waitFor([&] { return player().overlayEvents().contains("\\fs40"); }))
      << player().overlayEvents().constData();
  ASSERT_TRUE(waitFor([&] {
    const QImage image = shot(tv);
    // There must be bright pixels in rows 672–711, columns 400–879, at the bottom of the 720-line
    // TV, and almost none in rows 560–639 above them, so the white text lies only at the bottom.
    return brightShare(image, QRect(400, 672, 480, 40)) > 0.02 && brightShare(image, QRect(400, 560, 480, 80)) < 0.005;
  })) << "no white line at the bottom of the picture";
  shot(tv, "banner-now");

  // Seeks to 20 s before the end, where the banner must switch to who is next.
  player().seek(*player().duration() - 20);
  ASSERT_TRUE(waitFor([&] { return player().overlayEvents().contains(QStringLiteral("Next: Table 7 \u00b7 Bravo Song").toUtf8()); }));
  ASSERT_TRUE(waitFor([&] { return brightShare(shot(tv), QRect(400, 672, 480, 40)) > 0.02; }));
  shot(tv, "banner-next");

  // Turned off in the menu, and remembered.
  QAction* toggle = nullptr;
  for (QAction* action : control().contextMenu().actions())
    if (action->text() == QStringLiteral("Song Banner")) toggle = action;
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  toggle->trigger();
  // Checked without waiting: turning the banner off clears the overlay events at once.
  EXPECT_TRUE(player().overlayEvents().isEmpty());
  ASSERT_TRUE(waitFor([&] { return brightShare(shot(tv), QRect(400, 672, 480, 40)) < 0.005; }));
  // Read back from a fresh settings object on the same file, so the off state is stored, not only
  // held in memory.
  EXPECT_FALSE(PlayerSettings(settingsFile()).songBanner());

  // On again; a song opened from elsewhere (the file browser) has none.
  toggle->trigger();
  ASSERT_TRUE(waitFor([&] { return !player().overlayEvents().isEmpty(); }));
  // Calling setURL straight on the player, without showSongBanner, opens a song the way the file
  // browser does.
  host_->player().setURL(clip_);
  // Checked at once and again after 500 ms, so a banner that appears late is caught too.
  EXPECT_TRUE(player().overlayEvents().isEmpty());
  settle(500);
  EXPECT_TRUE(player().overlayEvents().isEmpty());
  EXPECT_TRUE(PlayerSettings(settingsFile()).songBanner());
  key(QStringLiteral("Escape"));
  ASSERT_TRUE(waitFor([&] { return backToNormal(); }));
}

// The first clearly coloured column on the picture's middle row: where the
// picture starts after the black bar at its side.
int firstColourfulColumn(const QImage& image) {
  // Scans the row a third of the way down from the left, and returns -1 when no column there is
  // coloured.
  const int y = image.height() / 3;
  for (int x = 0; x < image.width(); ++x)
    if (colourful(image.pixel(x, y))) return x;
  return -1;
}

// Opens the context menu on the picture and clicks the item `path` names
// ("Volume Down", or "Screen" then a screen's name), as a person does.
void chooseFromMenu(MediaPlayerControl& control, QPoint at, const QStringList& path) {
  clickAt(at, 3);
  QMenu* menu = &control.contextMenu();
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  for (int i = 0; i < path.size(); ++i) {
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == path[i] || action->text().startsWith(path[i] + QStringLiteral(" ("))) item = action;
    ASSERT_NE(item, nullptr) << path[i].toStdString();
    const QPoint centre = menu->mapToGlobal(menu->actionGeometry(item).center());
    if (i + 1 < path.size()) {
      moveMouse(centre);
      QMenu* sub = item->menu();
      ASSERT_NE(sub, nullptr);
      ASSERT_TRUE(waitFor([&] { return sub->isVisible(); }));
      menu = sub;
      continue;
    }
    clickAt(centre);
  }
  ASSERT_TRUE(waitFor([&] { return !control.contextMenu().isVisible(); }));
}

TEST_F(FullScreen, ChoosingTheScreenThePictureIsOnChangesNothingAndAnotherMovesIt) {
  MainWindow main;
  startPlayer(main);
  QScreen* tv = screenNamed(test::DualScreen::kTvName);
  QScreen* operatorScreen = screenNamed(test::DualScreen::kMainName);
  activatePlayer();
  key(QStringLiteral("F11"));
  ASSERT_TRUE(waitFor([&] { return coversScreen(tv) && showsWholePicture(tv); }));

  chooseFromMenu(control(), pictureCentre(), {QStringLiteral("Screen"), QString::fromLatin1(test::DualScreen::kTvName)});
  // A fixed 1500 ms, because here nothing should change, so there is no state to wait for.
  settle(1500);
  EXPECT_TRUE(coversScreen(tv)) << describe();
  EXPECT_EQ(control().video().size(), tv->geometry().size());
  EXPECT_TRUE(showsWholePicture(tv)) << "the picture shrank";
  shot(tv, "same-screen-chosen");

  chooseFromMenu(control(), pictureCentre(), {QStringLiteral("Screen"), QString::fromLatin1(test::DualScreen::kMainName)});
  ASSERT_TRUE(waitFor([&] { return coversScreen(operatorScreen); })) << describe();
  EXPECT_TRUE(waitFor([&] { return colourfulShare(shot(operatorScreen), QRect(300, 200, 400, 300)) > 0.3; }));
  key(QStringLiteral("Escape"));
  ASSERT_TRUE(waitFor([&] { return backToNormal(); }));
}

TEST_F(FullScreen, TheBarHidesTwoSecondsAfterItsLastUseWhateverTheWayOfUse) {
  MainWindow main;
  startPlayer(main);
  QScreen* tv = screenNamed(test::DualScreen::kTvName);
  activatePlayer();
  key(QStringLiteral("F11"));
  ASSERT_TRUE(waitFor([&] { return coversScreen(tv); }));
  const QPoint elsewhere = main.button->mapToGlobal(main.button->rect().center());
  const int hideMs = MediaPlayerControl::kIdleHideMs;

  // A menu choice, then the mouse goes off to the operator's screen.
  const int volume = player().volume();
  chooseFromMenu(control(), pictureCentre(), {QStringLiteral("Volume Down")});
  moveMouse(elsewhere);
  EXPECT_TRUE(waitFor([&] { return player().volume() < volume; }));
  // Just after the menu choice the bar is still up; from then on it must hide within kIdleHideMs
  // plus 1.5 s.
  EXPECT_TRUE(control().isBarShown());
  EXPECT_TRUE(waitFor([&] { return !control().isBarShown(); }, hideMs + 1500)) << "still up after the menu";

  // A key, with the mouse away.
  activatePlayer();
  // The pointer moves away before the key press, so only the key counts as a use.
  moveMouse(elsewhere);
  key(QStringLiteral("plus"));
  ASSERT_TRUE(waitFor([&] { return player().key() == 1; }));
  EXPECT_TRUE(control().isBarShown()) << "a key press is a use";
  EXPECT_TRUE(waitFor([&] { return !control().isBarShown(); }, hideMs + 1500)) << "still up after a key";

  // The bar's own button, then the mouse leaves.
  moveMouse(pictureCentre());
  ASSERT_TRUE(waitFor([&] { return control().isBarShown(); }));
  QToolButton* mute = nullptr;
  for (QToolButton* b : control().findChildren<QToolButton*>())
    if (b->toolTip() == QStringLiteral("Mute")) mute = b;
  ASSERT_NE(mute, nullptr);
  clickAt(mute->mapToGlobal(mute->rect().center()));
  ASSERT_TRUE(waitFor([&] { return player().isMuted(); }));
  // Once the pointer leaves, the mute click is the last use the hiding is timed from.
  moveMouse(elsewhere);
  EXPECT_TRUE(waitFor([&] { return !control().isBarShown(); }, hideMs + 1500)) << "still up after the bar";
  key(QStringLiteral("Escape"));
}

TEST_F(FullScreen, TheBarLiesOverThePictureWhichKeepsItsSize) {
  MainWindow main;
  startPlayer(main);
  QScreen* tv = screenNamed(test::DualScreen::kTvName);
  activatePlayer();
  key(QStringLiteral("F11"));
  ASSERT_TRUE(waitFor([&] { return coversScreen(tv) && showsWholePicture(tv); }));
  moveMouse(tv->geometry().center());
  ASSERT_TRUE(waitFor([&] { return !control().isBarShown(); }, MediaPlayerControl::kIdleHideMs + 2000));
  settle(300);
  // With the bar hidden, the first coloured column is where the picture starts.
  const int left = firstColourfulColumn(shot(tv));
  // The 4:3 picture filling the 720 lines starts 160 columns in.
  EXPECT_NEAR(left, 160, 2);

  // The bar is brought up three times, so a shrink on any later showing is caught too.
  for (int appearance = 0; appearance < 3; ++appearance) {
    SCOPED_TRACE(appearance);
    // Each move goes to a different point, 5, 15 and then 25 pixels right of centre, so every one
    // is a real motion.
    moveMouse(tv->geometry().center() + QPoint(10 * appearance + 5, 0));
    ASSERT_TRUE(waitFor([&] { return control().isBarShown(); }));
    settle(300);
    EXPECT_EQ(control().video().size(), tv->geometry().size()) << "the picture gave room to the bar";
    const QImage image = shot(tv, "bar-over-picture");
    // The bar itself is on screen, over the bottom of the picture.
    const QRgb barColour = control().findChild<QToolButton*>()->parentWidget()->palette().color(QPalette::Window).rgb();
    int barPixels = 0;
    for (int x = 0; x < image.width(); ++x)
      if (std::abs(qGray(image.pixel(x, image.height() - 3)) - qGray(barColour)) <= 8) ++barPixels;
    EXPECT_GT(barPixels, image.width() / 2) << "the bar is not seen";
    EXPECT_NEAR(firstColourfulColumn(image), left, 2) << "the picture jumped smaller";
    ASSERT_TRUE(waitFor([&] { return !control().isBarShown(); }, MediaPlayerControl::kIdleHideMs + 2000));
  }
  key(QStringLiteral("Escape"));
  ASSERT_TRUE(waitFor([&] { return backToNormal(); }));
}

// A crash during a show: after Yes the player comes back as it was, on the
// TV with the song that was playing, paused where it stood, and the rename
// counter with it; "&Play Song" goes on.
TEST_F(FullScreen, AfterACrashTheShowComesBackWhole) {
  const QString data = dir_.filePath(QStringLiteral("data"));
  // Declared outside the first block, so the position the crashed session stood at can be compared
  // with the restored one.
  double stoodAt = 0;
  {
    // Both sessions use the same data folder, so the second store reads what the first one left.
    queue::SongListStore store(data);
    test::FakeDialogs dialogs;
    PlayerHost host(test::quietPlayer(), settingsFile());
    test::RealServices services;
    Form1 form(services.with(dialogs, host));
    form.useSongListStore(store);
    form.show();
    form.move(screenNamed(test::DualScreen::kMainName)->geometry().topLeft() + QPoint(40, 40));
    form.songs().add({QStringLiteral("7"), QStringLiteral("Long Song.avi"), pathToBytes(clip_)});
    // Plays row 1; after the crash, the restored Text7 and Text8 show this row was chosen again.
    form.playRow(1);
    form.Text6->setText(QStringLiteral("20042"));
    host.show(&form);
    ASSERT_TRUE(waitFor([&] { return host.window()->windowHandle() && host.window()->windowHandle()->isExposed(); }));
    host.window()->setFullScreen(true);
    ASSERT_TRUE(waitFor([&] { return host.window()->isFullScreen(); }));
    // Waits past 3.2 s, so the saved position is clearly not the start of the song.
    ASSERT_TRUE(waitFor([&] { return host.mpvPlayer().currentPosition() > 3.2; }, 20000));
    stoodAt = host.mpvPlayer().currentPosition();
    // Gone without a clean end, as a crash leaves it.
  }
  settle(300);
  queue::SongListStore store(data);
  test::FakeDialogs dialogs;
  // One Yes is queued for the one question asked when the form starts.
  dialogs.yesNoAnswers = {true};
  PlayerHost host(test::quietPlayer(), settingsFile());
  test::RealServices services;
  Form1 form(services.with(dialogs, host));
  form.useSongListStore(store);
  // Exactly one question was asked, and the queued Yes answered it.
  ASSERT_EQ(dialogs.questions.size(), 1u);
  ASSERT_EQ(form.songs().count(), 1);
  EXPECT_EQ(form.Text6->text(), QStringLiteral("20042"));
  EXPECT_EQ(form.Text7->text(), QStringLiteral("7")) << "the row it was played from, chosen again";
  EXPECT_EQ(form.Text8->text(), QStringLiteral("Long Song.avi"));
  ASSERT_NE(host.window(), nullptr);
  window_ = host.window();
  ASSERT_TRUE(waitFor([&] { return window_->isFullScreen(); }));
  EXPECT_TRUE(waitFor([&] { return coversScreen(screenNamed(test::DualScreen::kTvName)); })) << describe();
  MpvPlayer& restored = host.mpvPlayer();
  EXPECT_EQ(restored.currentURL(), clip_);
  ASSERT_TRUE(waitFor([&] { return restored.hasMedia() && restored.currentPosition() > 0.5; }, 20000));
  EXPECT_TRUE(restored.isPaused());
  // Within 1 s of where the first session stood.
  EXPECT_NEAR(restored.currentPosition(), stoodAt, 1.0);
  settle(500);
  // Still the same position 500 ms later, so the player has not started on its own.
  EXPECT_NEAR(restored.currentPosition(), stoodAt, 1.0) << "paused: it waits for the host";
  form.Command5->click();  // "&Play Song"
  // Playback must move on by more than 1 s past where it stood.
  EXPECT_TRUE(waitFor([&] { return restored.currentPosition() > stoodAt + 1.0; }, 20000));
}

}  // namespace
}  // namespace melvora

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The two monitors come first: the application connects to them.
  melvora::test::DualScreen display;
  // If the monitors cannot start, the reason is printed and the program returns 0, so the run
  // passes with no tests.
  if (!display.start()) {
    std::fprintf(stderr, "full-screen tests skipped: %s\n", qPrintable(display.why()));
    return 0;
  }
  QApplication app(argc, argv);
  // Set after QApplication, because creating the application sets the locale from the environment,
  // and libmpv needs the C numeric locale.
  std::setlocale(LC_NUMERIC, "C");
  const int code = RUN_ALL_TESTS();
  melvora::keepGlDriversLoaded();
  return code;
}
