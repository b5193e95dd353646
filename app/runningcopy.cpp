/*
 * Builds the meeting point of the copies and the launcher's hand-over. Each copy derives its
 * socket name from its data folder: the cleaned path is hashed with SHA-256, the hash is cut to 16
 * hex characters, and the user id and the runtime folder are prefixed. The lock file is that name
 * with ".lock" added. handOver() waits for the lock and asks the socket. Only on the exact answer
 * does it let go of the lock; otherwise the lock stays held until release() is called once the
 * windows listen.
 */
#include "app/runningcopy.h"

#include "common/pathcodec.h"
#include "platform/localrequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace melvora::app {

namespace {

// A starting copy holds the lock until its windows listen.
constexpr int kLockWaitMs = 5000;
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

}  // namespace

RunningCopy::RunningCopy(const QString& dataFolder, const QString& runtimeFolder) {
  // Cleaning the path first means "a/b/" and "a/b" name the same socket, and hashing gives the
  // name a fixed length whatever the folder's path.
  const QByteArray key =
      QCryptographicHash::hash(pathToBytes(QDir::cleanPath(dataFolder)), QCryptographicHash::Sha256).toHex().left(16);
  socketPath_ = runtimeFolder + QStringLiteral("/melvora-%1-").arg(::getuid()) + QString::fromLatin1(key);
  // Held until the copy that holds it lets go or is gone, however long.
  lock_ = std::make_unique<FileLock>(pathToBytes(socketPath_ + QStringLiteral(".lock")));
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
  // For "/x" the request is "MELVORA-OPEN 2\n/x": the count is in bytes, not characters.
  return kRequestHead + QByteArray::number(bytes.size()) + '\n' + bytes;
}

bool RunningCopy::handOver(const QString& absolutePath) {
  const QByteArray message = request(absolutePath);
  // A path too long for the running copy to accept is never sent; this start goes on as a copy of
  // its own.
  if (pathToBytes(absolutePath).size() > kMaxPathBytes) return false;
  // A copy that holds the lock longer is stuck starting: none to hand to.
  if (lock_->lock(kLockWaitMs) != FileLock::Result::Owned) return false;
  const std::optional<QByteArray> answer = askLocalSocket(
      pathToBytes(socketPath_), message, int(sizeof kRequestAnswer - 1), kConnectMs, kAnswerMs);
  if (answer != QByteArray(kRequestAnswer)) return false;
  lock_->unlock();
  return true;
}

void RunningCopy::release() { lock_->unlock(); }

QString absoluteFromHere(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'/')) return path;
  std::vector<char> folder(4096);
  // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096 until
  // the folder fits; any other failure leaves the path relative.
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  QString absolute = pathFromBytes(folder.data());
  // The root folder already ends in '/', so "a" becomes "/a" rather than "//a".
  if (!absolute.endsWith(u'/')) absolute += u'/';
  return absolute + path;
}

}  // namespace melvora::app
