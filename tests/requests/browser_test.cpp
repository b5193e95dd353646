// A guest's phone in a real browser (tests/requests/browser_guest.py:
// chromium, headless, through chromium-driver and Selenium) against the
// request server on the loopback, and the host's side on a real display:
// the card's link opened, a search typed, a song requested; the request in
// the Requests window within a second; accepted there; the song-list row
// and the page's "accepted".
#include "queue/songlistmodel.h"
#include "queue/songqueue.h"
#include "requests/requesthost.h"
#include "requests/requestsmodel.h"
#include "requests/requestswindow.h"
#include "tests/requests/guestclient.h"
#include "tests/support/fakedialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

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
  QProcess guest;
  guest.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  guest.start(QStringLiteral("/usr/bin/python3"),
              {QString::fromUtf8(MELVORA_SOURCE_DIR "/tests/requests/browser_guest.py"), link, QStringLiteral("bohem que"),
               QStringLiteral("Queen – Bohemian Rhapsody"), screenshot});
  ASSERT_TRUE(guest.waitForStarted(10000));
  QByteArray said;
  const auto nextLine = [&](int timeoutMs) -> QByteArray {
    const QDeadlineTimer deadline(timeoutMs);
    while (!said.contains('\n') && !deadline.hasExpired() && guest.state() != QProcess::NotRunning) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      guest.waitForReadyRead(5);
      said += guest.readAllStandardOutput();
    }
    said += guest.readAllStandardOutput();
    const qsizetype end = said.indexOf('\n');
    if (end < 0) return said;
    const QByteArray line = said.first(end);
    said.remove(0, end + 1);
    return line;
  };

  ASSERT_EQ(nextLine(90000), QByteArray("REQUESTED"));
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

  guest.write("ACCEPTED\n");
  EXPECT_EQ(nextLine(30000), QByteArray("PAGE ACCEPTED"));
  ASSERT_TRUE(guest.waitForFinished(30000));
  EXPECT_EQ(guest.exitCode(), 0);
  EXPECT_TRUE(QFile::exists(screenshot));
  if (const QByteArray keep = qgetenv("MELVORA_PAGE_SCREENSHOT"); !keep.isEmpty()) {
    QFile::remove(QString::fromLocal8Bit(keep));
    QFile::copy(screenshot, QString::fromLocal8Bit(keep));
  }
}

}  // namespace
}  // namespace melvora::requests
