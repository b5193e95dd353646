// The desktop notifier on a session bus of the test's own (dbus-daemon),
// with a notification server of the test's own answering as a desktop's
// does: what reaches it, file names kept as typed whether or not the server
// reads markup, and nothing at all (no wait, no error) without a server.
#include "platform/notifier.h"
#include "tests/support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace melvora {
namespace {

using test::settle;
using test::waitFor;

// A notification server as the desktop runs one.
class NotificationServer final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit NotificationServer(QStringList capabilities) : capabilities_(std::move(capabilities)) {}
  QList<QStringList> shown;  // (application, summary, body)

 public Q_SLOTS:
  QStringList GetCapabilities() { return capabilities_; }
  uint Notify(const QString& application, uint /*replaces*/, const QString& /*icon*/, const QString& summary,
              const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/, int /*timeout*/) {
    shown.append({application, summary, body});
    return static_cast<uint>(shown.size());
  }

 private:
  QStringList capabilities_;
};

// A private session bus for this test program, started before anything
// asks for the session bus.
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!process_.waitForReadyRead(10000)) return;
    address = QString::fromUtf8(process_.readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  }
  void TearDown() override {
    process_.terminate();
    process_.waitForFinished(5000);
  }
  static inline QString address;

 private:
  QProcess process_;
};

// Before any test asks for the session bus.
::testing::Environment* const privateBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PrivateBus::address.isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  }

  // A server on a connection of its own, as a separate program would be.
  std::unique_ptr<NotificationServer> serve(const QStringList& capabilities) {
    auto server = std::make_unique<NotificationServer>(capabilities);
    QDBusConnection bus = QDBusConnection::connectToBus(PrivateBus::address, QStringLiteral("server"));
    EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server.get(),
                                   QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    return server;
  }

  void TearDown() override {
    QDBusConnection bus(QStringLiteral("server"));
    if (bus.isConnected()) {
      bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
      bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
      QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }
  }
};

const QString kBody = QStringLiteral("Tom & Jerry <Live>.mp4 did not play: it could not be opened.");

TEST_F(DesktopNotifierTest, AServerThatReadsMarkupShowsTheFileNameAsTyped) {
  auto server = serve({QStringLiteral("body"), QStringLiteral("body-markup")});
  DesktopNotifier notifier;
  notifier.notify(QStringLiteral("A song did not play"), kBody);
  notifier.notify(QStringLiteral("A song did not play"), QStringLiteral("second"));
  ASSERT_TRUE(waitFor([&] { return server->shown.size() == 2; }));
  EXPECT_EQ(server->shown[0],
            QStringList({QStringLiteral("Melvora"), QStringLiteral("A song did not play"), kBody.toHtmlEscaped()}));
  EXPECT_EQ(server->shown[1][2], QStringLiteral("second"));
}

TEST_F(DesktopNotifierTest, AServerWithoutMarkupGetsThePlainText) {
  auto server = serve({QStringLiteral("body")});
  DesktopNotifier notifier;
  notifier.notify(QStringLiteral("A song did not play"), kBody);
  ASSERT_TRUE(waitFor([&] { return server->shown.size() == 1; }));
  EXPECT_EQ(server->shown[0][2], kBody);
}

TEST_F(DesktopNotifierTest, WithoutAServerNothingHappensAndALaterServerIsFound) {
  DesktopNotifier notifier;
  QElapsedTimer clock;
  clock.start();
  notifier.notify(QStringLiteral("A song did not play"), kBody);
  EXPECT_LT(clock.elapsed(), 100) << "the notifier waited for the bus";
  settle(500);  // the bus answers that nobody serves the name
  auto server = serve({QStringLiteral("body")});
  notifier.notify(QStringLiteral("A song did not play"), QStringLiteral("later"));
  ASSERT_TRUE(waitFor([&] { return server->shown.size() == 1; }));
  EXPECT_EQ(server->shown[0][2], QStringLiteral("later")) << "the message without a server is dropped, not kept";
}

}  // namespace
}  // namespace melvora

#include "notifier_test.moc"
