/*
 * Writes tiny sh scripts that create or empty a marker file when run, and waits for such a file to
 * appear.
 */
#include "tests/about/scripts.h"

#include "tests/support/wait.h"

#include <QFile>

namespace melvora::test {

bool writeMarkerScript(const QString& path, const QString& markerPath, bool executable) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString quoted = markerPath;
  // Each ' becomes '\'' (close, escaped quote, reopen), so a marker path a/b'c is written as
  // 'a/b'\''c'.
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  const QString body = QStringLiteral("#!/bin/sh\n: > '") + quoted + QStringLiteral("'\n");
  if (file.write(body.toUtf8()) < 0) return false;
  file.close();
  // Without the executable flag only read and write bits are set, so starting the file must fail.
  QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  if (executable) perms |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  return file.setPermissions(perms);
}

bool waitForFile(const QString& path, int timeoutMs) {
  return waitFor([&] { return QFile::exists(path); }, timeoutMs);
}

}  // namespace melvora::test
