// The program started as a user starts it where the start can go wrong: a
// display that is missing, refuses this user or takes no more clients ends
// the start with a word that names it and exit code 1, never an abort; and
// a second start, while a copy runs, hands its file to that copy and ends.
// Real X servers of the test's own, the real launcher, clips made with
// ffmpeg; what the running copy plays is seen in the files it holds open.
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace melvora {
namespace {

// A display number no server uses.
QString freeDisplay(int from) {
  for (int n = from;; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      return QStringLiteral(":%1").arg(n);
}

// An Xvfb of the test's own on `display` with `arguments` added; display()
// is "" when it did not start.
class PrivateServer {
 public:
  PrivateServer(const QString& display, const QStringList& arguments) {
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments(QStringList{display, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                     QStringLiteral("0"), QStringLiteral("640x480x24")} +
                         arguments);
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    if (test::waitFor([&] { return QFileInfo::exists(socket) || server_.state() == QProcess::NotRunning; }, 15000) &&
        server_.state() == QProcess::Running)
      display_ = display;
  }
  ~PrivateServer() {
    server_.kill();
    server_.waitForFinished(5000);
  }
  QString display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

struct Ended {
  bool finished = false;
  bool crashed = false;
  int exitCode = -1;
  QString err;
};

Ended waitForEnd(QProcess& program, int ms) {
  Ended ended;
  ended.finished = program.waitForFinished(ms);
  ended.crashed = program.exitStatus() == QProcess::CrashExit;
  ended.exitCode = program.exitCode();
  ended.err = QString::fromLocal8Bit(program.readAllStandardError());
  return ended;
}

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(runtime()));
  }
  ~StartTest() override {
    for (const auto& program : programs) {
      ::kill(pid_t(program->processId()), SIGCONT);
      program->kill();
      program->waitForFinished(10000);
    }
  }

  // The user's folders in the test's temp folder, the display of the test.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    return env;
  }
  QString runtime() const { return home.filePath(QStringLiteral("runtime")); }

  QProcess& start(const QStringList& arguments, const QProcessEnvironment& env, const QString& folder = QString()) {
    programs.push_back(std::make_unique<QProcess>());
    QProcess& program = *programs.back();
    program.setProcessEnvironment(env);
    if (!folder.isEmpty()) program.setWorkingDirectory(folder);
    program.start(QStringLiteral(MELVORA_PROGRAM), arguments);
    EXPECT_TRUE(program.waitForStarted(10000));
    return program;
  }

  // The socket a running copy answers on.
  bool serving() const {
    for (const QFileInfo& entry : QDir(runtime()).entryInfoList({QStringLiteral("melvora-*")}, QDir::System))
      if (!entry.fileName().endsWith(QStringLiteral(".lock"))) return true;
    return false;
  }

  static bool holds(const QProcess& program, const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(program.processId()));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
      if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) return true;
    return false;
  }

  QTemporaryDir home;
  std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(StartTest, WithoutAUsableDisplayItSaysWhyAndExits1) {
  // A server that takes no more clients: the test holds all it takes.
  PrivateServer busy(freeDisplay(371), {QStringLiteral("-maxclients"), QStringLiteral("64")});
  ASSERT_FALSE(busy.display().isEmpty());
  std::vector<std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>> held;
  for (int i = 0; i < 80; ++i) {
    held.emplace_back(xcb_connect(busy.display().toLatin1().constData(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(held.back().get())) break;
  }
  ASSERT_NE(xcb_connection_has_error(held.back().get()), 0) << "the server took every connection";
  // A server that lets in only those with its key, which the program has not.
  const QString lockedDisplay = freeDisplay(busy.display().mid(1).toInt() + 1);
  const QString keys = home.filePath(QStringLiteral("keys"));
  QFile(keys).open(QIODevice::WriteOnly);
  ASSERT_EQ(QProcess::execute(QStringLiteral("xauth"), {QStringLiteral("-q"), QStringLiteral("-f"), keys, QStringLiteral("add"),
                                                         lockedDisplay, QStringLiteral("."),
                                                         QStringLiteral("6d656c766f72612074657374206b6579")}),
            0);
  PrivateServer locked(lockedDisplay, {QStringLiteral("-auth"), keys});
  ASSERT_FALSE(locked.display().isEmpty());
  const QString nowhere = freeDisplay(locked.display().mid(1).toInt() + 1);

  struct Case {
    const char* what;
    QString display;  // "" to unset it
    const char* why;  // a piece of the reason
    QString platform = QStringLiteral("xcb");
  };
  const Case cases[] = {
      {"no display set", QString(), "DISPLAY is empty"},
      {"no server there", nowhere, "no X server there accepts a connection"},
      {"a server full of clients", busy.display(), "no X server there accepts a connection"},
      {"a server that refuses this user", locked.display(), "no X server there accepts a connection"},
      {"a window system that is not there", nowhere, "the window system \"wayland\" could not be started",
       QStringLiteral("wayland")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XAUTHORITY"), home.filePath(QStringLiteral("no-keys")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), c.platform);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (c.display.isEmpty())
      env.remove(QStringLiteral("DISPLAY"));
    else
      env.insert(QStringLiteral("DISPLAY"), c.display);
    QProcess& program = start({}, env);
    const Ended ended = waitForEnd(program, 60000);
    ASSERT_TRUE(ended.finished);
    EXPECT_FALSE(ended.crashed) << ended.err.toStdString();
    EXPECT_EQ(ended.exitCode, 1);
    const QString expected = QStringLiteral("melvora: cannot open the display") +
                             (c.display.isEmpty() ? QString() : u' ' + c.display) + QStringLiteral(": ");
    EXPECT_TRUE(ended.err.contains(expected)) << ended.err.toStdString();
    EXPECT_TRUE(ended.err.contains(QString::fromLatin1(c.why))) << ended.err.toStdString();
    // Ours alone, not Qt's own account of its plugins.
    EXPECT_FALSE(ended.err.contains(QStringLiteral("qt.qpa"))) << ended.err.toStdString();
    EXPECT_FALSE(ended.err.contains(QStringLiteral("platform plugin"))) << ended.err.toStdString();
  }
}

TEST_F(StartTest, ASecondStartHandsItsFileToTheRunningCopyAndEnds) {
  const QString songs = home.filePath(QStringLiteral("Songs"));
  ASSERT_TRUE(QDir().mkpath(songs));
  test::ClipRecipe spec;
  spec.seconds = 30.0;
  const QString first = test::makeClip(songs, QStringLiteral("Blue Lantern"), spec);
  spec.seconds = 3.0;
  const QString second = test::makeClip(songs, QStringLiteral("Amber Road"), spec);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());

  QProcess& running = start({}, environment());
  ASSERT_TRUE(test::waitFor([&] { return serving(); }, 60000)) << "the first copy never answered";

  // Named relative to where the second start ran: nothing plays, so it plays.
  QProcess& handing = start({QStringLiteral("Blue Lantern.avi")}, environment(), songs);
  Ended ended = waitForEnd(handing, 20000);
  ASSERT_TRUE(ended.finished) << "the second start went on";
  EXPECT_FALSE(ended.crashed);
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(ended.err, QString());
  EXPECT_TRUE(test::waitFor([&] { return holds(running, first); }, 20000)) << "the running copy did not play it";

  // A song plays: the next one named is selected, not played.
  QProcess& another = start({second}, environment());
  ended = waitForEnd(another, 20000);
  ASSERT_TRUE(ended.finished);
  EXPECT_EQ(ended.exitCode, 0);
  test::settle(2000);
  EXPECT_FALSE(holds(running, second));
  EXPECT_TRUE(holds(running, first));
  EXPECT_EQ(running.state(), QProcess::Running);
}

// What the window system says of `property` on the program's main window.
QString mainWindowProperty(const QProcess& program, const QString& property) {
  QProcess search;
  search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                           QString::number(program.processId()), QStringLiteral("--name"),
                                           QStringLiteral("^Melvora 1\\.2$")});
  if (!search.waitForFinished(10000)) return {};
  const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
  if (window.isEmpty()) return {};
  QProcess xprop;
  // Whole: it prints only what fits in its first 64 KiB otherwise.
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-len"), QStringLiteral("4000000"), QStringLiteral("-id"), window, property});
  return xprop.waitForFinished(10000) ? QString::fromLatin1(xprop.readAllStandardOutput()) : QString();
}

TEST_F(StartTest, AFileNamedAtTheStartPlaysOnceTheEngineIsLoaded) {
  // The engine is loaded behind the window: the file waits for it, then plays.
  const QString clip = test::makeClip(home.path(), QStringLiteral("Blue Lantern"));
  ASSERT_FALSE(clip.isEmpty());
  QProcess& program = start({clip}, environment());
  EXPECT_TRUE(test::waitFor([&] { return holds(program, clip); }, 30000));
  // The window's icon also comes once the window is up, every size of it.
  EXPECT_TRUE(test::waitFor(
      [&] { return mainWindowProperty(program, QStringLiteral("_NET_WM_ICON")).contains(QStringLiteral("256 x 256")); },
      20000));
}

TEST_F(StartTest, OneCopyOfTwoStartsAtOnceAfterACrashAndNoneWaitsForAStuckCopy) {
  // A copy that crashed leaves its socket behind.
  QProcess& crashed = start({}, environment());
  ASSERT_TRUE(test::waitFor([&] { return serving(); }, 60000));
  crashed.kill();
  crashed.waitForFinished(10000);
  ASSERT_TRUE(serving());

  QProcess& one = start({}, environment());
  QProcess& other = start({}, environment());
  ASSERT_TRUE(test::waitFor([&] { return one.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; },
                            60000))
      << "both became the running copy";
  QProcess& ended = one.state() == QProcess::NotRunning ? one : other;
  QProcess& runs = &ended == &one ? other : one;
  EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(ended.exitCode(), 0);
  test::settle(2000);
  EXPECT_EQ(runs.state(), QProcess::Running);

  // A copy that does not answer is taken for gone: the next start opens
  // windows of its own, and answers later starts itself.
  ::kill(pid_t(runs.processId()), SIGSTOP);
  QProcess& next = start({}, environment());
  EXPECT_FALSE(next.waitForFinished(12000)) << "it ended: " << next.exitCode();
  QProcess& last = start({}, environment());
  const Ended lastEnded = waitForEnd(last, 20000);
  EXPECT_TRUE(lastEnded.finished);
  EXPECT_EQ(lastEnded.exitCode, 0);
}

}  // namespace
}  // namespace melvora
