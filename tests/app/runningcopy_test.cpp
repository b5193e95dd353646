// The running copy's socket: a later start's path arrives byte for byte,
// a start that comes while the first is still starting waits for it
// instead of becoming a second running copy, and whatever else reaches the
// socket (a wrong head, too long a path, more than announced, a client
// that says nothing) is refused by closing, with nothing opened.
#include "app/runningcopy.h"

#include "app/laterstartserver.h"

#include "common/pathcodec.h"
#include "tests/support/wait.h"

#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace melvora::app {
namespace {

class RunningCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  RunningCopy copy() const { return RunningCopy(dir.filePath(QStringLiteral("data")), dir.path()); }

  // Runs a later start's hand-over on a thread of its own, as the launcher
  // of another process would, while this thread's event loop serves.
  bool handOverFromAnotherStart(const QString& path) {
    std::atomic<int> result{-1};
    std::thread start([&] { result = copy().handOver(path) ? 1 : 0; });
    const bool ended = test::waitFor([&] { return result != -1; }, 20000);
    start.join();
    return ended && result == 1;
  }

  QTemporaryDir dir;
  QStringList opened;
};

TEST_F(RunningCopyTest, APathArrivesByteForByteAndAStartingCopyIsWaitedFor) {
  RunningCopy first = copy();
  // No copy runs: this one goes on to start, holding the lock.
  ASSERT_FALSE(first.handOver(QString()));

  // A second start while the first is still starting waits for it.
  const QString song = pathFromBytes("/Songs/Caf\xe9 Blue/01 - Night\nTrain.avi");
  std::atomic<int> handed{-1};
  std::thread second([&] { handed = copy().handOver(song) ? 1 : 0; });
  test::settle(300);
  EXPECT_EQ(handed, -1) << "it did not wait for the starting copy";
  std::optional<LaterStartServer> server;
  server.emplace(first.socketPath(), [&](const QString& path) { opened.append(path); });
  first.release();
  ASSERT_TRUE(test::waitFor([&] { return handed != -1; }, 20000));
  second.join();
  EXPECT_EQ(handed, 1);
  ASSERT_TRUE(test::waitFor([&] { return !opened.isEmpty(); }, 5000));
  EXPECT_EQ(pathToBytes(opened.front()), pathToBytes(song));

  // Nothing named: the running copy is only brought to the front.
  EXPECT_TRUE(handOverFromAnotherStart(QString()));
  ASSERT_TRUE(test::waitFor([&] { return opened.size() == 2; }, 5000));
  EXPECT_EQ(opened.back(), QString());

  // Once the windows close, later starts become copies of their own.
  server.reset();
  EXPECT_FALSE(handOverFromAnotherStart(QStringLiteral("/Songs/a.avi")));
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(RunningCopyTest, WhatIsNotARequestIsRefusedByClosing) {
  RunningCopy running = copy();
  ASSERT_FALSE(running.handOver(QString()));
  const LaterStartServer server(running.socketPath(), [&](const QString& path) { opened.append(path); });
  running.release();
  ASSERT_TRUE(server.listening());

  struct Case {
    const char* what;
    QByteArray sent;
  };
  const Case cases[] = {
      {"another program's words", "GET / HTTP/1.1\r\n\r\n"},
      {"a path longer than any", "MELVORA-OPEN 70000\n" + QByteArray(70000, 'a')},
      {"a length that is no number", "MELVORA-OPEN 1x\n/"},
      {"more than announced", "MELVORA-OPEN 2\n/a/b"},
      {"a head without end", "MELVORA-OPEN " + QByteArray(40, '1')},
      {"a relative path", "MELVORA-OPEN 5\na.avi"},
      {"nothing at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QLocalSocket client;
    client.connectToServer(running.socketPath());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(c.sent);
    // Closed by the running copy (the silent one at its deadline), unanswered.
    ASSERT_TRUE(test::waitFor([&] { return client.state() == QLocalSocket::UnconnectedState; },
                              kRequestTimeoutMs + 5000));
    EXPECT_TRUE(client.readAll().isEmpty());
  }
  test::settle(200);
  EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();

  // Still serving after all that.
  EXPECT_TRUE(handOverFromAnotherStart(QStringLiteral("/Songs/a.avi")));
  EXPECT_TRUE(test::waitFor([&] { return opened == QStringList{QStringLiteral("/Songs/a.avi")}; }, 5000));
}

}  // namespace
}  // namespace melvora::app
