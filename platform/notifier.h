// Telling the operator something without a dialog: a message that must not
// stop the show, never appear on the singers' screen, and never wait. The
// desktop implementation sends a desktop notification (the freedesktop.org
// notification service on the session bus); where there is no session bus
// or no notification server, nothing happens. One fake for tests
// (tests/support/fakenotifier.h).
//
// Threads: called on the GUI thread; the desktop one only queues its calls
// on the bus and never waits for an answer.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace melvora {

class INotifier {
 public:
  virtual ~INotifier() = default;
  // `summary`: one short line; `body`: plain text, shown as typed.
  virtual void notify(const QString& summary, const QString& body) = 0;
};

class DesktopNotifier final : public QObject, public INotifier {
  Q_OBJECT

 public:
  explicit DesktopNotifier(QObject* parent = nullptr);
  void notify(const QString& summary, const QString& body) override;

 private:
  void send(const QString& summary, const QString& body);

  // Whether the server reads markup in the body (then "<" and "&" in a
  // file name must be escaped); unknown until it has answered once.
  enum class Markup { Unknown, Asking, Yes, No };
  Markup markup_ = Markup::Unknown;
  // Messages that wait for that answer.
  QList<QPair<QString, QString>> waiting_;
};

}  // namespace melvora
