// The About box as a real window: its controls, its loading at every
// opening, its keys, and "&System Info..." starting a stand-in program.
#include "about/frmabout.h"
#include "common/appinfo.h"
#include "widgets/placement.h"
#include "tests/about/scripts.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/services.h"
#include "tests/support/wait.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// Fixture members are built in declaration order, so bin exists before registry takes its path.
// Keep bin above registry, or the registry would be handed the path of a folder not yet made.
class AboutBoxTest : public ::testing::Test {
 protected:
  // Stops at once when the temporary folder could not be made, so a later failure cannot pass for
  // a program that is simply not installed.
  void SetUp() override { ASSERT_TRUE(bin.isValid()); }

  QTemporaryDir bin;  // the only folder searched for system-information programs
  test::FakeDialogs dialogs;
  SystemRegistry registry{QStringList{bin.path()}};
  SystemProcessServices processes;
};

// Finds each designed control by object name and checks its class, its geometry and, for labels
// and buttons, its text. It then checks the window's size and fixed border, its title, the default
// button, the picture's size, the two strokes of Line1 and the tab order.
TEST_F(AboutBoxTest, ControlsStandWhereTheDesignPutsThem) {
  frmAbout box(dialogs, registry, processes);
  box.show();
  struct Control {
    const char* name;
    const char* className;
    QRect geometry;
    QString text;
  };
  // An empty QString here requires the control's text to be empty. So picIcon, Image1 and
  // lblDisclaimer must show no text at all.
  const Control controls[] = {
      {"picIcon", "QLabel", twipsRect(120, 120, 780, 780), QString()},
      {"lblTitle", "QLabel", twipsRect(1050, 240, 3885, 480), QStringLiteral("Melvora")},
      {"lblVersion", "QLabel", twipsRect(1050, 780, 3885, 225), QStringLiteral("Version 2.1.0")},
      {"lblDescription", "QLabel", twipsRect(1080, 1125, 3885, 690),
       QStringLiteral("Enjoy karaoke player and manage your own karaoke file. rename file automatically and excelent "
                      "search engine.")},
      {"Image1", "QLabel", twipsRect(3360, 1560, 3000, 750), QString()},
      {"Label1", "QLabel", twipsRect(1080, 1920, 2415, 255), QStringLiteral("Email : sing@example.org")},
      {"lblDisclaimer", "QLabel", twipsRect(255, 2625, 3870, 825), QString()},
      {"cmdOK", "QPushButton", twipsRect(4245, 2625, 1260, 345), QStringLiteral("OK")},
      {"cmdSysInfo", "QPushButton", twipsRect(4260, 3075, 1245, 345), QStringLiteral("&System Info...")},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    // ASSERT_NE returns from the whole test, not just this pass of the loop. One missing control
    // therefore ends the checks for every control after it.
    auto* widget = box.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.className);
    EXPECT_EQ(widget->geometry(), c.geometry);
    // qobject_cast gives null for the other kind, so each widget's text is compared at most once,
    // whichever of the two classes it has.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), c.text);
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), c.text);
    }
  }

  EXPECT_EQ(box.size(), QSize(twips(5730), twips(3555)));
  // Equal minimum and maximum sizes leave the user no way to resize the box.
  EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "a fixed dialog border";
  // The expected title keeps its trailing space: "About " followed by nothing.
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About "));
  EXPECT_TRUE(box.cmdOK->isDefault());
  EXPECT_FALSE(box.cmdSysInfo->isDefault());
  EXPECT_EQ(box.Image1->pixmap().size(), QSize(200, 50));

  ASSERT_NE(box.findChild<QWidget*>(QStringLiteral("Line1")), nullptr);
  // element(1) is the grey stroke and element(0) the white one. The white starts 15 units further
  // right and 15 units lower, in the units twips() takes.
  const auto& grey = box.Line1->element(1);
  EXPECT_EQ(grey.from, QPoint(twips(90), twips(2445)));
  EXPECT_EQ(grey.to, QPoint(twips(5654), twips(2445)));
  EXPECT_EQ(grey.colour, QColor(128, 128, 128));
  EXPECT_EQ(grey.width, 1);
  const auto& white = box.Line1->element(0);
  EXPECT_EQ(white.from, QPoint(twips(105), twips(2460)));
  EXPECT_EQ(white.to, QPoint(twips(5654), twips(2460)));
  EXPECT_EQ(white.colour, QColor(255, 255, 255));
  EXPECT_EQ(white.width, 2);
  // Drawn as an etched groove: grey above, white under it.
  const QImage shot = box.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(twips(3000), twips(2445))), QColor(128, 128, 128));
  EXPECT_EQ(QColor(shot.pixel(twips(3000), twips(2460))), QColor(255, 255, 255));
  EXPECT_EQ(QColor(shot.pixel(twips(3000), twips(2460) + 1)), QColor(255, 255, 255));

  // The tab order, focusable or not.
  QStringList chain;
  // Only these eight names are compared. Any other widget met along the chain is skipped by the
  // contains() test, so extra widgets do not break the order.
  const QStringList order = {QStringLiteral("cmdOK"),         QStringLiteral("picIcon"),
                             QStringLiteral("cmdSysInfo"),    QStringLiteral("lblDescription"),
                             QStringLiteral("lblDisclaimer"), QStringLiteral("lblTitle"),
                             QStringLiteral("lblVersion"),    QStringLiteral("Label1")};
  // The focus chain is circular, so walking nextInFocusChain from cmdOK always comes back to it.
  // That return ends the loop after exactly one lap.
  QWidget* w = box.cmdOK;
  do {
    if (order.contains(w->objectName())) chain << w->objectName();
    w = w->nextInFocusChain();
  } while (w != box.cmdOK);
  EXPECT_EQ(chain, order);
}

// The application icon is set to a solid colour before the box is built, and the box's picIcon
// must show it. The pixel sampled is picIcon's centre.
TEST_F(AboutBoxTest, ShowsTheProgramIcon) {
  QPixmap icon(32, 32);
  icon.fill(QColor(10, 200, 30));
  const QIcon before = QApplication::windowIcon();
  QApplication::setWindowIcon(QIcon(icon));
  frmAbout box(dialogs, registry, processes);
  box.show();
  const QImage shown = box.picIcon->grab().toImage();
  // The old icon is restored before the check, so this colour never reaches later tests, even when
  // the expectation fails.
  QApplication::setWindowIcon(before);
  EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(10, 200, 30));
}

// Opens the box modally three times, closing it once with each closer: the OK click, Return and
// Esc. Each opening checks the loaded title and labels, then spoils them before closing. The next
// opening passes only if loading sets them again.
TEST_F(AboutBoxTest, LoadsAfreshAtEveryOpeningAndClosesByOkEnterAndEsc) {
  frmAbout box(dialogs, registry, processes);
  const auto press = [&](int key) {
    // key is captured by value because press's parameter is gone once press returns; box is
    // captured by reference.
    return [&box, key] {
      QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(&box, &event);
    };
  };
  const std::function<void()> closers[] = {[&] { box.cmdOK->click(); }, press(Qt::Key_Return),
                                           press(Qt::Key_Escape)};
  for (const auto& close : closers) {
    bool timedOut = false;
    // A zero-delay timer with box as context fires only once exec() below is running its own event
    // loop, so the checks see the box open and modal.
    QTimer::singleShot(0, &box, [&] {
      EXPECT_TRUE(box.isVisible());
      EXPECT_TRUE(box.isModal());
      EXPECT_EQ(box.windowTitle(), QStringLiteral("About "));
      EXPECT_EQ(box.lblTitle->text(), appTitle());
      EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Version 2.1.0"));
      // Spoil what loading sets; the next opening must set it again.
      box.setWindowTitle(QStringLiteral("spoilt"));
      box.lblTitle->setText(QStringLiteral("spoilt"));
      box.lblVersion->setText(QStringLiteral("spoilt"));
      close();
    });
    // If a closer does nothing, this timer ends exec() with -1 after 10 seconds and flags the run.
    // timedOut then tells a working closer from the fallback.
    QTimer::singleShot(10000, &box, [&] {
      timedOut = true;
      box.done(-1);
    });
    box.exec();
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(box.isVisible());
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

// Writes an executable marker script into bin under a program name the registry looks for. The
// click must start it, which is shown by the marker file appearing, while the box stays visible
// and no message is shown.
TEST_F(AboutBoxTest, SystemInfoStartsTheInstalledProgramAndStaysOpen) {
  const QString marker = bin.filePath(QStringLiteral("started"));
  ASSERT_TRUE(test::writeMarkerScript(bin.filePath(QStringLiteral("hardinfo")), marker));
  frmAbout box(dialogs, registry, processes);
  box.show();
  box.cmdSysInfo->click();
  EXPECT_TRUE(test::waitForFile(marker));
  EXPECT_TRUE(box.isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
}

// With bin left empty, one click yields exactly one message with the program's title, and the box
// stays open.
TEST_F(AboutBoxTest, SystemInfoWithoutAProgramTellsAndStaysOpen) {
  frmAbout box(dialogs, registry, processes);
  box.show();
  box.cmdSysInfo->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
  EXPECT_EQ(dialogs.messages[0].title, appTitle());
  EXPECT_TRUE(box.isVisible());

  // keyVal starts non-empty, so the check below shows that a failed read empties it rather than
  // leaving it alone.
  QString keyVal = QStringLiteral("x");
  EXPECT_FALSE(box.GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                               QStringLiteral("PATH"), keyVal));
  EXPECT_EQ(keyVal, QString());
}

// A window manager that frames the box only after placing it can leave it
// off by about a title bar; a box left where it first opened would be
// hundreds of pixels away after the owner moves.
constexpr int kCentreSlackPx = 40;

// Moves the owner to four places. Each time, it opens the box and waits for the box's frame centre
// to come near the owner's. It then drags the box away and closes it, so every opening must centre
// the box afresh.
TEST_F(AboutBoxTest, OpensCentredOnItsOwnerEveryTime) {
  // Under a window manager, as users have it: it places windows and may
  // move them.
  test::WindowManager wm;
  // The test runs whether or not a window manager could be started; the trace records which of the
  // two cases produced a failure.
  const bool managed = wm.start();
  QWidget owner;
  owner.setFixedSize(842, 520);
  owner.move(60, 40);
  owner.show();
  // Waits until the owner is actually exposed before taking its screen and frame for the
  // comparisons below.
  ASSERT_TRUE(test::waitFor([&] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }));
  frmAbout box(dialogs, registry, processes, &owner);
  const QRect screen = owner.screen()->availableGeometry();
  // The owner where the program starts it, then dragged about; the box
  // itself also dragged away while it was open.
  const QPoint places[] = {owner.pos(), QPoint(380, 420), QPoint(20, 300), QPoint(300, 60)};
  for (const QPoint& place : places) {
    SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
    owner.move(place);
    // The move may be applied after a delay, so the test waits up to 3 seconds for owner.pos() to
    // reach the new place.
    ASSERT_TRUE(test::waitFor([&] { return owner.pos() == place; }, 3000));
    QPoint centre;
    QPoint expected;
    QTimer::singleShot(0, &box, [&] {
      // The results of both waits are ignored here. The EXPECT after exec() judges the last
      // sampled centre and expected values instead.
      test::waitFor([&] { return box.windowHandle() && box.windowHandle()->isExposed(); });
      // A busy window manager frames and places the box a moment after it
      // shows; wait for it to settle near the centre rather than sampling once.
      test::waitFor(
          [&] {
            centre = box.frameGeometry().center();
            expected = owner.frameGeometry().center();
            // Manhattan distance: an offset of (25, 10) gives 35, which is at most 40 and passes;
            // (30, 20) gives 50 and fails.
            return (centre - expected).manhattanLength() <= kCentreSlackPx;
          },
          3000);
      // The box is moved by (150, -30) before closing. An opening that kept its last place would
      // then land far off centre next time.
      box.move(box.pos() + QPoint(150, -30));
      test::settle(200);
      box.cmdOK->click();
    });
    box.exec();
    EXPECT_LE((centre - expected).manhattanLength(), kCentreSlackPx)
        << "box centre " << centre.x() << "," << centre.y() << " owner centre " << expected.x() << ","
        << expected.y();
    // A 1×1 rectangle at the centre checks that the centre point lies inside the screen's
    // available area.
    EXPECT_TRUE(screen.contains(QRect(centre, QSize(1, 1))));
  }
}

// Builds the box from the real service bundle, with only the dialogs and player host faked. It
// checks the parent and object name the box is given.
TEST(AboutBoxWiring, BuildsOverTheRealServices) {
  QWidget owner;
  test::FakePlayerHost host;
  test::FakeDialogs dialogs;
  test::RealServices real;
  const Services services = real.with(dialogs, host);
  // There is no delete: owner is the Qt parent and destroys the box when owner goes out of scope.
  frmAbout* box = new frmAbout(services.dialogs, services.registry, services.processes, &owner);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWidget(), &owner);
  EXPECT_EQ(box->objectName(), QStringLiteral("frmAbout"));
}

}  // namespace
}  // namespace melvora
