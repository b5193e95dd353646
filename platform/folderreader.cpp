/*
 * Lists one folder's files or subfolders through readFolderEntries, turning the raw names into
 * paths with pathcodec, then orders them by a case-folded key. The path helpers join, tidy and
 * read folder paths as text.
 */
#include "platform/folderreader.h"

#include "common/pathcodec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace melvora {

std::optional<QStringList> readEntries(const QString& folder, EntryKind kind) {
  const QByteArray encoded = pathToBytes(folder);
  const int dirFd = openFolder(encoded.constData());
  if (dirFd < 0) return std::nullopt;
  QStringList names;
  std::vector<char> buffer;
  // A read that fails part way shows what was read before it.
  readFolderEntries(dirFd, buffer, false, [&](const RawFolderEntry& e) {
    const char* raw = e.name.data();
    if (isDotOrDotDot(raw)) return;
    // Only the folder list drops names starting with '.'; the file list keeps them.
    if (kind == EntryKind::Folders && raw[0] == '.') return;
    bool isDir = e.type == DT_DIR;
    bool isFile = e.type == DT_REG;
    if (e.type == DT_LNK || e.type == DT_UNKNOWN) {
      // Only links and file systems without types need a look at the target.
      struct stat st {};
      // Flags 0 follow the link. When fstatat fails the entry keeps its d_type verdict, so a
      // broken link is neither file nor folder and is left out.
      if (::fstatat(dirFd, raw, &st, 0) == 0) {
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
    }
    if ((kind == EntryKind::Files && isFile) || (kind == EntryKind::Folders && isDir))
      names.push_back(pathFromBytes(QByteArrayView(e.name.data(), qsizetype(e.name.size()))));
  });
  ::close(dirFd);
  sortNames(names);
  return names;
}

void sortNames(QStringList& names) {
  // Folding each name once is far cheaper than folding inside every
  // comparison on a folder of tens of thousands of files.
  struct Keyed {
    QString key;
    QString name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (QString& name : names) {
    QString key = name.toCaseFolded();
    keyed.push_back({std::move(key), std::move(name)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // "b", "A", "a" get keys "b", "a", "a"; the tie is broken by exact spelling, "A" before "a",
    // giving A, a, b.
    const int byKey = QString::compare(a.key, b.key, Qt::CaseSensitive);
    if (byKey != 0) return byKey < 0;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
  });
  // keyed was filled in names' order and has the same size, so each slot is refilled from the
  // sorted vector.
  for (qsizetype i = 0; i < names.size(); ++i) names[i] = std::move(keyed[size_t(i)].name);
}

QString childPath(const QString& folder, const QString& name) {
  if (folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

QString cleanFolderPath(const QString& path) {
  const QString absolute = path.startsWith(u'/') ? path : childPath(currentFolder(), path);
  QStringList parts;
  for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
    if (part == u".") continue;
    if (part == u"..") {
      // ".." at the root is dropped: "/a/../../b" gives "/b".
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.push_back(part);
  }
  return u'/' + parts.join(u'/');
}

QString currentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // The buffer doubles from 4096 until past 1 MiB; any other failure falls back to "/".
    if (errno != ERANGE || buffer.size() > (1u << 20)) return QStringLiteral("/");
    buffer.resize(buffer.size() * 2);
  }
  return pathFromBytes(buffer.data());
}

}  // namespace melvora
