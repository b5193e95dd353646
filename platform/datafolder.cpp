/*
 * Implements the crash-safe data folder on POSIX calls. lock() makes the folder, takes the
 * FileLock and keeps a descriptor of the folder open; the writing calls need that lock and flush
 * through the descriptor. replace() writes a temporary beside the file and renames it over the old
 * one, and read() loads a whole file within a limit. Each failure stores a readable text in error_
 * through fail() and returns false or Failed.
 */
#include "platform/datafolder.h"

#include "common/pathcodec.h"
#include "platform/filelock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melvora {

namespace {

// Creates the folder and the ones above it.
bool makeFolders(const QByteArray& path) {
  // Makes every prefix ending before a '/' and then the whole path, so "/a/b" makes "/a" and then
  // "/a/b". A prefix that exists already is accepted; the final stat checks that the path really
  // is a folder, since EEXIST also comes from a plain file.
  for (qsizetype at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const QByteArray part = path.first(at);
    if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  // Loops because a write may take fewer bytes than asked; an interrupted write is tried again,
  // and a write of 0 bytes counts as failure so the loop cannot spin.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

DataFolder::DataFolder(QString folder) : folder_(std::move(folder)) {}

DataFolder::~DataFolder() { release(); }

void DataFolder::release() {
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  lock_.reset();
}

QByteArray DataFolder::bytesOf(const char* name) const {
  QByteArray path = pathToBytes(folder_);
  // The '/' is added only when missing, so "/d" and "/d/" both give "/d/name".
  if (!path.endsWith('/')) path += '/';
  return path + name;
}

QString DataFolder::pathOf(const char* name) const { return pathFromBytes(bytesOf(name)); }

bool DataFolder::fail(const QString& what, int errorNumber) const {
  error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
  return false;
}

DataFolder::Lock DataFolder::lock(const char* lockName) {
  const QByteArray folder = pathToBytes(folder_);
  if (folder.isEmpty()) {
    error_ = QStringLiteral("there is no data folder for it");
    return Lock::Failed;
  }
  if (!makeFolders(folder)) {
    fail(QStringLiteral("the folder \"%1\" cannot be made").arg(displayPath(folder_)), errno);
    return Lock::Failed;
  }
  // The lock stays in a local until the folder also opens, so owned() stays false and the lock is
  // dropped again if a later step fails.
  auto lock = std::make_unique<FileLock>(bytesOf(lockName));
  switch (lock->lock()) {
    case FileLock::Result::Owned:
      break;
    case FileLock::Result::HeldElsewhere:
      return Lock::HeldElsewhere;
    case FileLock::Result::Failed:
      fail(QStringLiteral("the lock file in \"%1\" cannot be locked").arg(displayPath(folder_)), lock->errorNumber());
      return Lock::Failed;
  }
  folderFd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    fail(QStringLiteral("the folder \"%1\" cannot be opened").arg(displayPath(folder_)), errno);
    return Lock::Failed;
  }
  lock_ = std::move(lock);
  return Lock::Owned;
}

bool DataFolder::replace(const char* name, const QByteArray& bytes, Flush flush) {
  const QByteArray file = bytesOf(name);
  if (!owned()) return fail(QStringLiteral("\"%1\" cannot be written").arg(displayPath(pathFromBytes(file))), EBADF);
  // The temporary sits in the same folder as the target, so the rename replaces the old file in
  // one step.
  const QByteArray temp = file + ".tmp";
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(QStringLiteral("\"%1\" cannot be written").arg(displayPath(pathFromBytes(temp))), errno);
  if (!writeAll(fd, bytes) || (flush == Flush::ToDisk && ::fsync(fd) != 0)) {
    // errno is saved before close and unlink can overwrite it.
    const int why = errno;
    ::close(fd);
    ::unlink(temp.constData());
    return fail(QStringLiteral("\"%1\" cannot be written").arg(displayPath(pathFromBytes(temp))), why);
  }
  if (::close(fd) != 0 || ::rename(temp.constData(), file.constData()) != 0) {
    const int why = errno;
    ::unlink(temp.constData());
    return fail(QStringLiteral("\"%1\" cannot be replaced").arg(displayPath(pathFromBytes(file))), why);
  }
  // The rename itself is on the disk only once the folder is.
  if (flush == Flush::ToDisk && ::fsync(folderFd_) != 0)
    return fail(QStringLiteral("the folder \"%1\" cannot be flushed").arg(displayPath(folder_)), errno);
  error_.clear();
  return true;
}

DataFolder::Read DataFolder::read(const char* name, QByteArray& bytes, qsizetype maxBytes) const {
  const int fd = ::open(bytesOf(name).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    fail(QStringLiteral("\"%1\" cannot be read").arg(displayPath(pathOf(name))), errno);
    return Read::Failed;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The limit is checked before each chunk is appended, so a file larger than maxBytes fails
    // with EFBIG and bytes keeps only the chunks that fit before it.
    if (n < 0 || bytes.size() + n > maxBytes) {
      fail(QStringLiteral("\"%1\" cannot be read").arg(displayPath(pathOf(name))), n < 0 ? errno : EFBIG);
      ::close(fd);
      return Read::Failed;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  ::close(fd);
  return Read::Read;
}

bool DataFolder::setAside(const char* name, const char* newName, QString* movedTo) {
  const QByteArray from = bytesOf(name);
  const QByteArray to = bytesOf(newName);
  // owned() is tested first, so rename is never tried without the lock.
  if (!owned() || ::rename(from.constData(), to.constData()) != 0)
    return fail(QStringLiteral("\"%1\" cannot be set aside").arg(displayPath(pathFromBytes(from))),
                owned() ? errno : EBADF);
  ::fsync(folderFd_);
  if (movedTo) *movedTo = pathFromBytes(to);
  return true;
}

bool DataFolder::remove(const char* name) {
  if (!owned()) return fail(QStringLiteral("\"%1\" cannot be removed").arg(displayPath(pathOf(name))), EBADF);
  // ENOENT counts as removed, so removing the same name twice succeeds.
  if (::unlink(bytesOf(name).constData()) != 0 && errno != ENOENT)
    return fail(QStringLiteral("\"%1\" cannot be removed").arg(displayPath(pathOf(name))), errno);
  ::fsync(folderFd_);
  return true;
}

}  // namespace melvora
