#include "app/runningcopy.h"

#include "common/pathcodec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <cerrno>

#include <utility>
#include <vector>

namespace melvora::app {

namespace {

constexpr char kRequestHead[] = "MELVORA-OPEN ";
constexpr char kAnswer[] = "OK\n";
// The longest head: the words, the count and the line end.
constexpr qsizetype kMaxHeadBytes = 32;
// A starting copy holds the lock until its windows stand.
constexpr int kLockWaitMs = 5000;
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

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
  return length <= RunningCopy::kMaxPathBytes ? length : -1;
}

// Reads one request from `socket`, answers it and then acts on it in
// `server`'s turn (acting may ask the user, and the start that asked must
// not wait for that); refuses anything else by closing.
void answerOne(QLocalSocket* socket, QLocalServer* server, const std::function<void(const QString&)>& open) {
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
  deadline->start(RunningCopy::kRequestTimeoutMs);
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, server, deadline, buffer, open] {
    if (!deadline->isActive()) return;  // answered already
    *buffer += socket->read(kMaxHeadBytes + RunningCopy::kMaxPathBytes + 1 - buffer->size());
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
    socket->write(kAnswer);
    socket->disconnectFromServer();
    QMetaObject::invokeMethod(server, [open, path] { open(path); }, Qt::QueuedConnection);
  });
}

}  // namespace

RunningCopy::RunningCopy(const QString& dataFolder, const QString& runtimeFolder) {
  const QByteArray key =
      QCryptographicHash::hash(pathToBytes(QDir::cleanPath(dataFolder)), QCryptographicHash::Sha256).toHex().left(16);
  socketPath_ = runtimeFolder + QStringLiteral("/melvora-%1-").arg(::getuid()) + QString::fromLatin1(key);
  lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
  // Taken over only from a copy that is gone, however long it held it.
  lock_->setStaleLockTime(0);
}

RunningCopy RunningCopy::forThisUser() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QFileInfo(runtime).isDir()) runtime = QDir::tempPath();
  return RunningCopy(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/melvora"),
                     runtime);
}

RunningCopy::RunningCopy(RunningCopy&&) noexcept = default;
RunningCopy::~RunningCopy() = default;

QByteArray RunningCopy::request(const QString& absolutePath) {
  const QByteArray bytes = pathToBytes(absolutePath);
  return kRequestHead + QByteArray::number(bytes.size()) + '\n' + bytes;
}

bool RunningCopy::handOver(const QString& absolutePath) {
  const QByteArray message = request(absolutePath);
  if (message.size() > kMaxHeadBytes + kMaxPathBytes) return false;
  // A copy that holds the lock longer is stuck starting: none to hand to.
  if (!lock_->tryLock(kLockWaitMs)) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(message);
  QByteArray answer;
  while (answer.size() < qsizetype(sizeof kAnswer - 1) && socket.waitForReadyRead(kAnswerMs))
    answer += socket.readAll();
  if (answer != kAnswer) return false;
  lock_->unlock();
  return true;
}

void RunningCopy::serve(std::function<void(const QString& absolutePath)> open) {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Left by a copy that crashed, or by one that no longer answers.
  QLocalServer::removeServer(socketPath_);
  const bool listening = server_->listen(socketPath_);
  if (listening) {
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, open = std::move(open)] {
      while (QLocalSocket* socket = server_->nextPendingConnection()) answerOne(socket, server_.get(), open);
    });
  } else {
    server_.reset();
  }
  lock_->unlock();
}

void RunningCopy::stop() { server_.reset(); }

QString absoluteFromHere(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'/')) return path;
  std::vector<char> folder(4096);
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  QString absolute = pathFromBytes(folder.data());
  if (!absolute.endsWith(u'/')) absolute += u'/';
  return absolute + path;
}

}  // namespace melvora::app
