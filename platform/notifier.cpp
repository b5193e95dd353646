#include "platform/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace melvora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The server's own default time on screen.
constexpr int kServerTimeout = -1;
// More than this many waiting for the server's first answer are dropped.
constexpr qsizetype kMaxWaiting = 16;

QDBusMessage call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  if (markup_ == Markup::Yes || markup_ == Markup::No) {
    send(summary, body);
    return;
  }
  if (waiting_.size() < kMaxWaiting) waiting_.append({summary, body});
  if (markup_ == Markup::Asking) return;
  markup_ = Markup::Asking;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
    answer->deleteLater();
    const QDBusPendingReply<QStringList> reply = *answer;
    if (reply.isError()) {
      // No server: the messages go nowhere, and the next one asks again.
      markup_ = Markup::Unknown;
      waiting_.clear();
      return;
    }
    markup_ = reply.value().contains(QStringLiteral("body-markup")) ? Markup::Yes : Markup::No;
    const auto messages = std::exchange(waiting_, {});
    for (const auto& [summary, body] : messages) send(summary, body);
  });
}

void DesktopNotifier::send(const QString& summary, const QString& body) {
  QDBusMessage message = call(QStringLiteral("Notify"));
  message << QStringLiteral("Melvora") << 0u << QStringLiteral("melvora") << summary
          << (markup_ == Markup::Yes ? body.toHtmlEscaped() : body) << QStringList() << QVariantMap()
          << kServerTimeout;
  // Fire and forget: the answer (the notification's id) is of no use here.
  QDBusConnection::sessionBus().asyncCall(message);
}

}  // namespace melvora
