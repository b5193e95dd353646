/*
 * Renames a file within its own folder without ever overwriting another file.
 * PosixFileRenamer::rename checks the source and the new name, then moves with moveNoReplace:
 * renameat2 with RENAME_NOREPLACE in Auto mode, otherwise a hard link followed by removing the old
 * name. A rename that only changes letter case on a volume that ignores case goes through a
 * temporary name in two such moves. resultOf maps each errno to a RenameError with a readable
 * text.
 */
#include "platform/filerename.h"

#include "common/pathcodec.h"

#include <QFile>

#include <atomic>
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

// For "/m/a.mp3" this gives folder "/m/" and name "a.mp3"; with no slash lastIndexOf gives -1, so
// the folder is "" and the name is the whole path.
PathParts split(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return {path.left(slash + 1), path.mid(slash + 1)};
}

QString quoted(const QString& text) { return u'"' + displayPath(text) + u'"'; }

QString systemReason(int error) { return qt_error_string(error).toLower(); }

// errno-like result of a move that never replaces: 0 on success.
constexpr int kNoSafeWay = -1;  // neither a no-replace rename nor a hard link here

int moveNoReplace(const QByteArray& from, const QByteArray& to, PosixFileRenamer::Method method) {
  if (method == PosixFileRenamer::Method::Auto) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // Only errors saying the call or flag is unsupported fall through to the link path; any other,
    // such as EEXIST, is the answer.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  }
  // The file system cannot refuse to replace on rename; a hard link can.
  if (::link(from.constData(), to.constData()) != 0) {
    const int error = errno;
    // These mean the file system takes no hard link here, so no move that refuses to replace is
    // possible.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK) return kNoSafeWay;
    return error;
  }
  // Both names now lead to the file; if the old one cannot go, the new link is removed so the file
  // keeps only its old name.
  if (::unlink(from.constData()) != 0) {
    const int error = errno;
    ::unlink(to.constData());  // back to the one old name
    return error;
  }
  return 0;
}

RenameResult resultOf(int error, const QString& newName) {
  if (error == 0) return RenameResult::success();
  if (error == kNoSafeWay)
    return RenameResult::failure(RenameError::Failed,
                                 QStringLiteral("this file system offers no way to rename without the risk of "
                                                "overwriting another file"));
  if (error == EEXIST || error == ENOTEMPTY)
    return RenameResult::failure(RenameError::TargetExists,
                                 QStringLiteral("a file named %1 exists already").arg(quoted(newName)));
  if (error == ENOENT) return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("the file no longer exists"));
  if (error == ENAMETOOLONG) return RenameResult::failure(RenameError::InvalidName, QStringLiteral("the new name is too long"));
  return RenameResult::failure(RenameError::Failed, systemReason(error));
}

// A name in `folder` that nothing else uses while the rename runs.
QByteArray temporaryName(const QByteArray& folder) {
  // The process id and a counter shared by all threads keep two renames, in this process or
  // another, from choosing the same name.
  static std::atomic<unsigned> counter{0};
  return folder + ".melvora-rename-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++counter);
}

RenameResult throughTemporary(const QByteArray& oldBytes, const QByteArray& newBytes, const QString& newName,
                              PosixFileRenamer::Method method) {
  const qsizetype slash = oldBytes.lastIndexOf('/');
  const QByteArray folder = oldBytes.left(slash + 1);
  QByteArray temporary;
  int error = EEXIST;
  // Up to 16 names are tried while each already exists; any other error stops at once.
  for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
    temporary = temporaryName(folder);
    error = moveNoReplace(oldBytes, temporary, method);
  }
  if (error != 0) return resultOf(error, newName);
  error = moveNoReplace(temporary, newBytes, method);
  // The error reported is the final move's, not that of this undo.
  if (error != 0) moveNoReplace(temporary, oldBytes, method);  // the old name is free: it was ours
  return resultOf(error, newName);
}

}  // namespace

// Checks in order: empty, "." or "..", a slash, a NUL, then the byte length in the path encoding
// against NAME_MAX; the empty text means the name is valid.
QString invalidFileNameReason(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("the new name is empty");
  if (name == u"." || name == u"..") return QStringLiteral("%1 is not a valid file name").arg(quoted(name));
  if (name.contains(u'/')) return QStringLiteral("the new name %1 holds \"/\"").arg(quoted(name));
  if (name.contains(QChar(u'\0'))) return QStringLiteral("the new name holds a NUL character");
  if (pathToBytes(name).size() > NAME_MAX)
    return QStringLiteral("the new name is longer than %1 bytes").arg(NAME_MAX);
  return {};
}

bool isSameFile(const QString& a, const QString& b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  // lstat is used, so a link and its target count as different files; either path missing gives
  // false.
  if (::lstat(pathToBytes(a).constData(), &first) != 0 || ::lstat(pathToBytes(b).constData(), &second) != 0)
    return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

RenameResult renameThroughTemporary(const QString& oldPath, const QString& newPath) {
  return throughTemporary(pathToBytes(oldPath), pathToBytes(newPath), split(newPath).name,
                          PosixFileRenamer::Method::Auto);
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

  const QByteArray oldBytes = pathToBytes(oldPath);
  const QByteArray newBytes = pathToBytes(newPath);

  struct stat info {};
  if (::lstat(oldBytes.constData(), &info) != 0) {
    const int error = errno;
    // ENOTDIR means a folder in the path is no longer one, so the source is treated as gone.
    if (error == ENOENT || error == ENOTDIR)
      return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("the file no longer exists"));
    return RenameResult::failure(RenameError::Failed, systemReason(error));
  }
  if (S_ISDIR(info.st_mode))
    return RenameResult::failure(RenameError::SourceMissing, QStringLiteral("it is a folder, not a file"));
  // Giving a file the name it has already is no change, not a clash.
  if (oldBytes == newBytes) return RenameResult::success();

  // The new name leads to this very file with no second link to it: the
  // volume ignores letter case and only the spelling changes.
  struct stat target {};
  // With a second link to the file, the new name is a real separate entry, and the plain move
  // below refuses it as existing.
  if (::lstat(newBytes.constData(), &target) == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino &&
      info.st_nlink == 1)
    return throughTemporary(oldBytes, newBytes, to.name, method_);

  // With the new name free or naming another file, this either moves or reports EEXIST as
  // TargetExists.
  return resultOf(moveNoReplace(oldBytes, newBytes, method_), to.name);
}

}  // namespace melvora
