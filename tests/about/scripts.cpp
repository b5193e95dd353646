#include "tests/about/scripts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace melvora::test {

bool writeMarkerScript(const QString& path, const QString& markerPath, bool executable) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString quoted = markerPath;
  quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
  const QString body = QStringLiteral("#!/bin/sh\n: > '") + quoted + QStringLiteral("'\n");
  if (file.write(body.toUtf8()) < 0) return false;
  file.close();
  QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  if (executable) perms |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  return file.setPermissions(perms);
}

bool waitForFile(const QString& path, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(path)) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

}  // namespace melvora::test
