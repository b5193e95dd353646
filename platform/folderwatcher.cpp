/*
 * Watches one folder through one inotify descriptor that a socket notifier reads on the event
 * loop. Events of the current watch, or a queue overflow, start a single-shot timer whose timeout
 * emits changed, so a burst yields one signal kSettleMs after its first event. watch() always
 * calls stop() first, which removes the old watch and cancels a pending signal. When inotify_init1
 * fails in the constructor, fd_ stays negative and every watch() returns false.
 */
#include "platform/folderwatcher.h"

#include "common/pathcodec.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <sys/inotify.h>
#include <unistd.h>

namespace melvora {

namespace {

// Long enough to gather a burst, short enough that a new file shows at once.
constexpr int kSettleMs = 150;

// Only entries appearing, vanishing or being renamed, and the folder itself going away, are asked
// for; writes into a file's contents raise no event.
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

InotifyFolderWatcher::InotifyFolderWatcher(QObject* parent) : FolderWatcher(parent) {
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  settle_->setInterval(kSettleMs);
  connect(settle_, &QTimer::timeout, this, &FolderWatcher::changed);
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &InotifyFolderWatcher::readEvents);
}

InotifyFolderWatcher::~InotifyFolderWatcher() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

bool InotifyFolderWatcher::watch(const QString& folder) {
  stop();
  if (fd_ < 0) return false;
  watch_ = ::inotify_add_watch(fd_, pathToBytes(folder).constData(), kEvents | IN_ONLYDIR);
  if (watch_ < 0) return false;
  folder_ = folder;
  return true;
}

void InotifyFolderWatcher::stop() {
  if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
  watch_ = -1;
  folder_.clear();
  settle_->stop();
}

void InotifyFolderWatcher::readEvents() {
  alignas(inotify_event) char buffer[16384];
  bool ours = false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events of a folder watched before may still be queued.
      if (event->wd == watch_ || (event->mask & IN_Q_OVERFLOW) != 0) ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // An active timer is not restarted, so later events of the same burst only ride on the signal
  // already pending.
  if (ours && !settle_->isActive()) settle_->start();
}

}  // namespace melvora
