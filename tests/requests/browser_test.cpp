// A guest's phone in a real browser (tests/requests/browser_guest.py:
// chromium, headless, through chromium-driver and Selenium) against the
// request server on the loopback, and the host's side on a real display:
// the card's link opened, a search typed, a song requested; the request in
// the Requests window within a second; accepted there; the song-list row
// and the page's "accepted". The browser ends with the script, however the
// run ends.
#include "queue/songlistmodel.h"
#include "queue/songqueue.h"
#include "requests/requesthost.h"
#include "requests/requestsmodel.h"
#include "requests/requestswindow.h"
#include "tests/requests/guestclient.h"
#include "tests/support/fakedialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace melvora::requests {
namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

// The live processes of SESSION (a zombie has ended: only its parent's wait is missing).
std::vector<pid_t> sessionMembers(pid_t session) {
  std::vector<pid_t> members;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool isPid = false;
    const pid_t pid = entry.toInt(&isPid);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!isPid || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // After the command's name in parentheses: state, parent, group, session.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 3 && fields[0] != "Z" && fields[3].toInt() == session) members.push_back(pid);
  }
  return members;
}

bool sessionEndsWithin(pid_t session, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!sessionMembers(session).empty()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

// browser_guest.py in a session of its own, so that everything the script started (chromedriver,
// chromium and its helpers) ends with it whatever happens to the test: a failed, timed-out or
// killed run leaves no browser running.
class GuestScript {
 public:
  GuestScript() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setChildProcessModifier([] {
      ::setsid();
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the test killed (its time-out) ends the script
    });
  }
  GuestScript(const GuestScript&) = delete;
  GuestScript& operator=(const GuestScript&) = delete;
  ~GuestScript() { end(); }

  bool start(const QStringList& arguments) {
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QString::fromUtf8(MELVORA_SOURCE_DIR "/tests/requests/browser_guest.py")} + arguments);
    if (!process_.waitForStarted(10000)) return false;
    const auto pid = static_cast<pid_t>(process_.processId());
    // Only a session of its own is ever killed, never the one this test runs in.
    if (pid <= 1 || ::getsid(pid) != pid) return false;
    session_ = pid;
    return true;
  }

  pid_t session() const { return session_; }
  QProcess& process() { return process_; }

  std::string nextLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!said_.contains('\n') && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      process_.waitForReadyRead(5);
      said_ += process_.readAllStandardOutput();
    }
    said_ += process_.readAllStandardOutput();
    const qsizetype end = said_.indexOf('\n');
    if (end < 0) return std::exchange(said_, {}).toStdString();
    const QByteArray line = said_.first(end);
    said_.remove(0, end + 1);
    return line.toStdString();
  }

  // Ends the script (its own clean-up ends the browser it started), then kills whatever of its
  // session is still there. Says whether the session had emptied without that.
  bool end() {
    if (session_ <= 0) return true;
    if (process_.state() != QProcess::NotRunning) {
      ::kill(session_, SIGTERM);
      process_.waitForFinished(60000);
    }
    const bool clean = sessionEndsWithin(session_, 10000);
    const QDeadlineTimer deadline(30000);
    for (std::vector<pid_t> left = sessionMembers(session_); !left.empty() && !deadline.hasExpired();
         left = sessionMembers(session_)) {
      for (const pid_t pid : left) ::kill(pid, SIGKILL);
      QThread::msleep(20);
    }
    process_.waitForFinished(10000);
    session_ = 0;
    return clean;
  }

 private:
  QProcess process_;
  QByteArray said_;
  pid_t session_ = 0;
};

TEST(GuestBrowser, RequestAcceptedEndToEnd) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is not installed (scripts/deps.sh)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  queue::SongQueue songs;
  queue::SongListModel songList(songs);
  const auto catalog = test::guestCatalog(500);
  test::FakeDialogs dialogs;
  RequestHost host({[&] { return catalog; }, songs, nullptr, QString(), folder.path(), ServerLimits{},
                    test::httpServerModule()});
  ASSERT_TRUE(waitUntil([&] { return !host.board().tables().empty(); }, 5000));
  HostSettings settings = host.settings();
  settings.address = QStringLiteral("127.0.0.1");
  settings.port = 0;
  settings.tables = QStringLiteral("1-12");
  host.setSettings(settings);
  ASSERT_TRUE(host.start().ok);
  RequestsWindow window(host, dialogs, QString());
  window.showWindow();

  const QString link = host.tableLink(host.board().tables()[11]);
  const QString screenshot = folder.filePath(QStringLiteral("page.png"));
  GuestScript guest;
  ASSERT_TRUE(guest.start({link, QStringLiteral("bohem que"), QStringLiteral("Queen – Bohemian Rhapsody"), screenshot}));

  ASSERT_EQ(guest.nextLine(180000), "REQUESTED");
  QElapsedTimer since;
  since.start();
  // In the host's window within a second of the tap.
  ASSERT_TRUE(waitUntil([&] { return window.model().rowCount() == 1; }, 1000));
  std::printf("request in the Requests window %lld ms after the page said so\n", static_cast<long long>(since.elapsed()));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests (1 waiting)"));
  EXPECT_EQ(window.model().data(window.model().index(0, RequestsModel::TableColumn), Qt::DisplayRole).toString(),
            QStringLiteral("12"));
  EXPECT_EQ(window.model().data(window.model().index(0, RequestsModel::GuestColumn), Qt::DisplayRole).toString(),
            QStringLiteral("<b>Ann</b>"));

  window.selectRow(0);
  window.Accept_Click();
  ASSERT_EQ(songList.rowCount(), 1);
  ASSERT_EQ(songs.count(), 1);
  EXPECT_EQ(songs.at(0).table, QStringLiteral("12"));
  EXPECT_EQ(songs.at(0).title, QStringLiteral("Queen – Bohemian Rhapsody"));
  EXPECT_EQ(songs.at(0).path, QByteArray("/songs/SC8123-05 - Queen - Bohemian Rhapsody.mp4"));

  guest.process().write("ACCEPTED\n");
  EXPECT_EQ(guest.nextLine(60000), "PAGE ACCEPTED");
  // An answer to an older query, come late, leaves the newer results and their buttons.
  EXPECT_EQ(guest.nextLine(120000), "RESULTS KEPT");
  ASSERT_TRUE(guest.process().waitForFinished(60000));
  EXPECT_EQ(guest.process().exitCode(), 0);
  EXPECT_TRUE(guest.end()) << "the browser outlived the script";
  EXPECT_TRUE(QFile::exists(screenshot));
  if (const QByteArray keep = qgetenv("MELVORA_PAGE_SCREENSHOT"); !keep.isEmpty()) {
    QFile::remove(QString::fromLocal8Bit(keep));
    QFile::copy(screenshot, QString::fromLocal8Bit(keep));
  }
}

// A run ended while its browser starts, as a time-out ends it: nothing of it is left.
TEST(GuestBrowser, AnEndedRunLeavesNoBrowser) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is not installed (scripts/deps.sh)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  GuestScript guest;
  // No server answers there: the script would wait for the page until its own time-out.
  ASSERT_TRUE(guest.start({QStringLiteral("http://127.0.0.1:9/t/00000000000000000000000000000000"), QStringLiteral("x"),
                           QStringLiteral("x"), folder.filePath(QStringLiteral("page.png"))}));
  const pid_t session = guest.session();
  // The script, chromedriver and the browser's first processes.
  ASSERT_TRUE(waitUntil([&] { return sessionMembers(session).size() >= 4; }, 120000));
  EXPECT_TRUE(guest.end()) << "the script left its browser behind";
  EXPECT_TRUE(sessionMembers(session).empty());
}

}  // namespace
}  // namespace melvora::requests
