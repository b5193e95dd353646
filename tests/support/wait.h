// Waiting in tests (for playback, a started program, ...): poll with events processed, and fail at a
// deadline instead of hanging.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace melvora::test {

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Lets time pass with events processed.
inline void settle(int ms) {
  waitFor([] { return false; }, ms);
}

// Whether this process holds an open descriptor on `path`.
inline bool processHolds(const QString& path) {
  const QString target = QFileInfo(path).canonicalFilePath();
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
    const QString link = QFileInfo(fds.filePath(fd)).symLinkTarget();
    if (!link.isEmpty() && link == target) return true;
  }
  return false;
}

}  // namespace melvora::test
