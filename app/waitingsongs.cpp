#include "app/waitingsongs.h"

#include "common/pathcodec.h"
#include "platform/filestamp.h"
#include "songfile/songsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <thread>
#include <utility>
#include <vector>

namespace melvora::app {

namespace {

// Enough to tell an empty or unreadable file from one that opens.
constexpr qint64 kHeaderBytes = 4096;

// The most entries of a folder looked through for a song renamed in it.
constexpr int kMaxFolderEntries = 50000;

struct Look {
  quint64 id = 0;
  QByteArray path;
  std::optional<FileStamp> known;  // the file as last found, to know it again renamed
  QString problem;
  std::optional<FileStamp> stamp;  // the file as found now
  QByteArray renamedTo;            // where it is now, when it was renamed in its folder
};

// The file of the same kind, size and modification time in `path`'s
// folder: the same file renamed (a rename keeps both). Empty when none is.
QByteArray renamedInFolder(const QByteArray& path, const FileStamp& known) {
  const QFileInfo gone(pathFromBytes(path));
  const QString suffix = gone.suffix();
  QDirIterator entries(gone.path(), QDir::Files | QDir::Hidden);
  for (int seen = 0; entries.hasNext() && seen < kMaxFolderEntries; ++seen) {
    const QString candidate = entries.next();
    if (QFileInfo(candidate).suffix().compare(suffix, Qt::CaseInsensitive) != 0) continue;
    const QByteArray bytes = pathToBytes(candidate);
    if (readFileStamp(bytes) == known) return bytes;
  }
  return {};
}

bool hasSuffix(const QByteArray& path, const char* suffix) { return path.toLower().endsWith(suffix); }

}  // namespace

QString songFileProblem(const QByteArray& path) {
  const QString name = pathFromBytes(path);
  const QFileInfo info(name);
  if (!info.exists()) return QStringLiteral("the file is gone (renamed, moved or deleted)");
  if (!info.isFile()) return QStringLiteral("it is not a file");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("the file cannot be opened (%1)").arg(file.errorString());
  const QByteArray head = file.read(kHeaderBytes);
  if (head.isEmpty()) return QStringLiteral("the file is empty or cannot be read");
  if (hasSuffix(path, ".zip")) {
    const std::optional<QByteArrayList> members = zipMemberNames(path);
    if (!members) return QStringLiteral("the zip cannot be read");
    if (!pickZipSong(*members)) return QStringLiteral("the zip holds no song");
  } else if (hasSuffix(path, ".cdg") && !pairPartnerOf(path)) {
    return QStringLiteral("the sound of this CD+G picture (an .mp3 of the same name) is not beside it");
  }
  return {};
}

WaitingSongCheck::WaitingSongCheck(queue::SongQueue& songs, int everyMs, QObject* parent)
    : QObject(parent), songs_(songs) {
  every_.setInterval(everyMs);
  connect(&every_, &QTimer::timeout, this, &WaitingSongCheck::checkSoon);
  every_.start();
  // Songs added together are looked at in one round.
  soon_.setSingleShot(true);
  soon_.setInterval(200);
  connect(&soon_, &QTimer::timeout, this, &WaitingSongCheck::startRound);
  connect(&songs_, &queue::SongQueue::appended, this, &WaitingSongCheck::checkSoon);
  connect(&songs_, &queue::SongQueue::reset, this, &WaitingSongCheck::checkSoon);
}

WaitingSongCheck::~WaitingSongCheck() { *alive_ = false; }

void WaitingSongCheck::checkSoon() {
  if (running_) {
    again_ = true;
    return;
  }
  if (!soon_.isActive()) soon_.start();
}

void WaitingSongCheck::startRound() {
  std::vector<Look> looks;
  for (const queue::QueuedSong& song : songs_.songs())
    if (!song.played && !song.failed) {
      const auto known = stamps_.constFind(song.id);
      looks.push_back({song.id, song.path,
                       known == stamps_.constEnd() ? std::nullopt : std::optional<FileStamp>(*known), {}, {}, {}});
    }
  if (looks.empty()) {
    Q_EMIT checked();
    return;
  }
  running_ = true;
  again_ = false;
  std::thread([self = QPointer<WaitingSongCheck>(this), alive = alive_, looks = std::move(looks)]() mutable {
    for (Look& look : looks) {
      if (!*alive) return;
      look.problem = songFileProblem(look.path);
      if (!look.problem.isEmpty() && look.known && !QFileInfo::exists(pathFromBytes(look.path))) {
        look.renamedTo = renamedInFolder(look.path, *look.known);
        if (!look.renamedTo.isEmpty()) look.problem = songFileProblem(look.renamedTo);
      }
      if (look.problem.isEmpty()) look.stamp = readFileStamp(look.renamedTo.isEmpty() ? look.path : look.renamedTo);
    }
    if (!*alive) return;
    // Through the application, which outlives the checker; `self` is looked
    // at on the GUI thread only.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, looks = std::move(looks)] {
          if (!self) return;
          for (const Look& look : looks) {
            const std::optional<int> at = self->songs_.indexOf(look.id);
            // A song played or changed meanwhile is left to what happened to it.
            if (!at) continue;
            const queue::QueuedSong& song = self->songs_.at(*at);
            if (song.path != look.path || song.played || song.failed) continue;
            if (look.stamp) self->stamps_.insert(look.id, *look.stamp);
            // Renamed where it lies: the song follows its file.
            if (!look.renamedTo.isEmpty()) self->songs_.setPath(*at, look.renamedTo);
            self->songs_.setProblem(*at, look.problem);
          }
          self->running_ = false;
          Q_EMIT self->checked();
          if (std::exchange(self->again_, false)) self->checkSoon();
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace melvora::app
