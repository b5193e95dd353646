#include "app/laterstartserver.h"

#include "app/runningcopy.h"
#include "common/pathcodec.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <utility>

namespace melvora::app {

namespace {

// The longest head: the words, the count and the line end.
constexpr qsizetype kMaxHeadBytes = 32;

// The path's length from a complete head, -1 for a head that is not ours
// or too long a path.
qsizetype pathLength(QByteArrayView head) {
  if (!head.startsWith(kRequestHead) || !head.endsWith('\n')) return -1;
  const QByteArrayView digits = head.sliced(sizeof kRequestHead - 1).chopped(1);
  if (digits.isEmpty() || digits.size() > 6) return -1;
  qsizetype length = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length <= kMaxPathBytes ? length : -1;
}

// Reads one request from `socket`, answers it and then acts on it in
// `server`'s turn (acting may ask the user, and the start that asked must
// not wait for that); refuses anything else by closing.
void answerOne(QLocalSocket* socket, QLocalServer* server, const std::function<void(const QString&)>& open) {
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
  deadline->start(kRequestTimeoutMs);
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, server, deadline, buffer, open] {
    if (!deadline->isActive()) return;  // answered already
    *buffer += socket->read(kMaxHeadBytes + kMaxPathBytes + 1 - buffer->size());
    const qsizetype headEnd = buffer->indexOf('\n');
    if (headEnd < 0) {
      if (buffer->size() >= kMaxHeadBytes) socket->abort();
      return;
    }
    const qsizetype length = pathLength(QByteArrayView(*buffer).first(headEnd + 1));
    if (length < 0 || buffer->size() > headEnd + 1 + length) {
      socket->abort();
      return;
    }
    if (buffer->size() < headEnd + 1 + length) return;
    const QString path = pathFromBytes(QByteArrayView(*buffer).sliced(headEnd + 1));
    // Only an absolute path means the same file here as where it was named.
    if (!path.isEmpty() && !path.startsWith(u'/')) {
      socket->abort();
      return;
    }
    deadline->stop();
    socket->write(kRequestAnswer);
    socket->disconnectFromServer();
    QMetaObject::invokeMethod(server, [open, path] { open(path); }, Qt::QueuedConnection);
  });
}

}  // namespace

LaterStartServer::LaterStartServer(const QString& socketPath, std::function<void(const QString& absolutePath)> open)
    : server_(std::make_unique<QLocalServer>()) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Left by a copy that crashed, or by one that no longer answers.
  QLocalServer::removeServer(socketPath);
  if (!server_->listen(socketPath)) {
    server_.reset();
    return;
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, open = std::move(open)] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) answerOne(socket, server_.get(), open);
  });
}

LaterStartServer::~LaterStartServer() = default;

}  // namespace melvora::app
