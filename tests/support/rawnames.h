// Files whose names are bytes that are not UTF-8, for tests: made, listed
// and removed by their bytes (QDir and QTemporaryDir cannot reach them).
#pragma once

#include "common/pathcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace melvora::test {

// The names in a folder exactly as the disk has them, sorted by bytes.
inline QList<QByteArray> rawNames(const QString& folder) {
  QList<QByteArray> names;
  DIR* dir = ::opendir(pathToBytes(folder).constData());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") names << name;
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A new file `name` in `folder` holding `content`; false when it exists.
inline bool makeRawFile(const QString& folder, const QByteArray& name, const QByteArray& content) {
  const int fd = ::open((pathToBytes(folder) + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
  ::close(fd);
  return written;
}

inline QByteArray rawContent(const QString& folder, const QByteArray& name) {
  const int fd = ::open((pathToBytes(folder) + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray content;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, got);
  ::close(fd);
  return content;
}

// Empties a folder tree whatever its names hold (the folder itself stays),
// so that QTemporaryDir can remove it.
inline void removeRawNames(const QString& folder) {
  ::nftw(
      pathToBytes(folder).constData(),
      [](const char* path, const struct stat*, int, FTW* at) { return at->level == 0 ? 0 : ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace melvora::test
