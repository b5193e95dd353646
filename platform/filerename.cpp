#include "platform/filerename.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melvora {

namespace {

struct PathParts {
  QString folder;  // up to and including the last "/", "" when there is none
  QString name;
};

PathParts split(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return {path.left(slash + 1), path.mid(slash + 1)};
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

QString systemReason(int error) { return qt_error_string(error).toLower(); }

}  // namespace

QString invalidFileNameReason(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("the new name is empty");
  if (name == u"." || name == u"..") return QStringLiteral("%1 is not a valid file name").arg(quoted(name));
  if (name.contains(u'/')) return QStringLiteral("the new name %1 holds \"/\"").arg(quoted(name));
  if (name.contains(QChar(u'\0'))) return QStringLiteral("the new name holds a NUL character");
  if (QFile::encodeName(name).size() > NAME_MAX)
    return QStringLiteral("the new name is longer than %1 bytes").arg(NAME_MAX);
  return {};
}

RenameResult PosixFileRenamer::rename(const QString& oldPath, const QString& newPath) {
  const PathParts from = split(oldPath);
  const PathParts to = split(newPath);

  if (from.name.isEmpty() || from.name == u"." || from.name == u".." || oldPath.contains(QChar(u'\0')))
    return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("no file is named"));

  if (to.folder != from.folder) {
    // A "/" typed into the name shows up here as a deeper folder.
    if (newPath.startsWith(from.folder) && !from.folder.isEmpty())
      return RenameResult::failure(RenameError::InvalidName,
                                   invalidFileNameReason(newPath.mid(from.folder.size())));
    return RenameResult::failure(RenameError::OutsideFolder,
                                 QStringLiteral("the new name %1 would move it to another folder").arg(quoted(newPath)));
  }
  if (const QString invalid = invalidFileNameReason(to.name); !invalid.isEmpty())
    return RenameResult::failure(RenameError::InvalidName, invalid);

  const QByteArray oldBytes = QFile::encodeName(oldPath);
  const QByteArray newBytes = QFile::encodeName(newPath);

  struct stat info {};
  if (::lstat(oldBytes.constData(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("the file no longer exists"));
    return RenameResult::failure(RenameError::Failed, systemReason(error));
  }
  if (S_ISDIR(info.st_mode))
    return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("it is a folder, not a file"));
  // Giving a file the name it has already is no change, not a clash.
  if (oldPath == newPath) return RenameResult::success();

  const auto exists = [&] {
    return RenameResult::failure(RenameError::TargetExists,
                                 QStringLiteral("a file named %1 exists already").arg(quoted(to.name)));
  };
  const auto failedWith = [&](int error) {
    if (error == EEXIST || error == ENOTEMPTY) return exists();
    if (error == ENOENT) return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("the file no longer exists"));
    if (error == ENAMETOOLONG) return RenameResult::failure(RenameError::InvalidName, QStringLiteral("the new name is too long"));
    return RenameResult::failure(RenameError::Failed, systemReason(error));
  };

  if (method_ == Method::Auto) {
    if (::renameat2(AT_FDCWD, oldBytes.constData(), AT_FDCWD, newBytes.constData(), RENAME_NOREPLACE) == 0)
      return RenameResult::success();
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return failedWith(error);
  }

  // The file system cannot refuse to replace on rename; a hard link can.
  if (::link(oldBytes.constData(), newBytes.constData()) != 0) {
    const int error = errno;
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK)
      return RenameResult::failure(RenameError::Failed,
                                   QStringLiteral("this file system offers no way to rename without the risk of "
                                                  "overwriting another file"));
    return failedWith(error);
  }
  if (::unlink(oldBytes.constData()) != 0) {
    const int error = errno;
    ::unlink(newBytes.constData());  // back to the one old name
    return failedWith(error);
  }
  return RenameResult::success();
}

}  // namespace melvora
