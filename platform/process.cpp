#include "platform/process.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace melvora {

bool SystemProcessServices::startDetached(const QString& path) {
  if (path.isEmpty()) return false;
  // Exec would accept a folder's search bit as "executable" only to fail;
  // refusing here keeps the answer plain.
  const QFileInfo info(path);
  if (info.isDir()) return false;
  // With an argument list given, QProcess takes the program as one file name.
  return QProcess::startDetached(path, QStringList());
}

bool SystemProcessServices::normalFileExists(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.isFile() && !info.fileName().startsWith(u'.');
}

}  // namespace melvora
