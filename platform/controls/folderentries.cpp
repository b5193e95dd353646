/*
 * Reads one folder's entries with the POSIX directory calls, keeps one kind, and returns them
 * ordered by sortNames; childPath joins a folder and a name for callers walking the lists.
 */
#include "platform/controls/folderentries.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace melvora {

std::optional<QStringList> readEntries(const QString& folder, EntryKind kind) {
  const QByteArray encoded = QFile::encodeName(folder);
  DIR* dir = ::opendir(encoded.constData());
  if (dir == nullptr) return std::nullopt;
  const int dirFd = ::dirfd(dir);
  QStringList names;
  while (const dirent* e = ::readdir(dir)) {
    const char* raw = e->d_name;
    // "." and ".." are skipped for both kinds; any other name starting with a dot is dropped only
    // when listing folders.
    if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
    if (kind == EntryKind::Folders && raw[0] == '.') continue;
    bool isDir = e->d_type == DT_DIR;
    bool isFile = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // Only links and file systems without types need a look at the target.
      struct stat st {};
      // Flag 0 follows links, so a broken link fails here, stays neither file nor folder, and is
      // left out.
      if (::fstatat(dirFd, raw, &st, 0) == 0) {
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
    }
    if ((kind == EntryKind::Files && isFile) || (kind == EntryKind::Folders && isDir))
      names.push_back(QFile::decodeName(raw));
  }
  ::closedir(dir);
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
    const int byKey = QString::compare(a.key, b.key, Qt::CaseSensitive);
    // Equal folded keys fall back to the exact spelling: "Apple" and "apple" both fold to "apple",
    // and 'A' sorts before 'a', so "Apple" comes first.
    if (byKey != 0) return byKey < 0;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
  });
  // keyed holds one entry per name, so every slot of names receives a name back in sorted order.
  for (qsizetype i = 0; i < names.size(); ++i) names[i] = std::move(keyed[size_t(i)].name);
}

QString childPath(const QString& folder, const QString& name) {
  if (folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

}  // namespace melvora
