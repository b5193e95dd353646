/*
 * Keeps one inotify instance whose watch descriptors for the current folder set live in watches_.
 * watchExactly and clear take mutex_; takeChanges drains the non-blocking descriptor without it.
 * watchExactly adds every listed folder, collects the descriptors it gets back and then lets go of
 * those no longer listed. Over the budget, or on an unexpected error, it drops every watch
 * instead.
 */
#include "platform/foldertreewatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace melvora {

namespace {

// IN_IGNORED is left out on purpose: letting go of a watch sends it too,
// and a folder that goes away sends IN_DELETE_SELF first.
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool changedSince(const QByteArray& folder, const timespec& read, const timespec& readSince, time_t now) {
  struct stat info;
  if (stat(folder.constData(), &info) != 0) return true;
  // Any difference from the read time means the folder was written after it was read.
  if (info.st_mtim.tv_sec != read.tv_sec || info.st_mtim.tv_nsec != read.tv_nsec) return true;
  // A time ahead of the clock (a stick written in another time zone) says
  // nothing about when it changed.
  return read.tv_sec >= readSince.tv_sec - FolderTreeWatch::kUnseenChangeWindowSeconds && read.tv_sec <= now + 1;
}

}  // namespace

FolderTreeWatch::FolderTreeWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderTreeWatch::~FolderTreeWatch() {
  if (fd_ >= 0) ::close(fd_);  // lets go of every watch
}

void FolderTreeWatch::dropAll() {
  for (const int watch : watches_) ::inotify_rm_watch(fd_, watch);
  watches_.clear();
}

void FolderTreeWatch::clear() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) dropAll();
}

FolderTreeWatch::Outcome FolderTreeWatch::watchExactly(std::span<const QByteArray> folders,
                                                       std::span<const timespec> readAt, timespec readSince,
                                                       std::size_t budget) {
  std::lock_guard lock(mutex_);
  Outcome outcome;
  if (fd_ < 0) {
    outcome.error = ENOSYS;
    return outcome;
  }
  // Checked before adding any watch, so an oversize set never takes watches from other programs
  // even for a moment.
  if (folders.size() > budget) {
    dropAll();
    outcome.error = ENOSPC;
    return outcome;
  }
  std::unordered_set<int> kept;
  kept.reserve(folders.size());
  const time_t now = time(nullptr);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const QByteArray& folder = folders[i];
    // Watching a folder watched already gives its old watch back.
    const int watch = ::inotify_add_watch(fd_, folder.constData(), kEvents);
    if (watch >= 0) {
      kept.insert(watch);
      // Once one folder shows a change, the remaining folders are not stat'ed.
      if (i < readAt.size() && !outcome.changedSinceRead)
        outcome.changedSinceRead = changedSince(folder, readAt[i], readSince, now);
      continue;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
      outcome.changedSinceRead = true;
      continue;
    }
    outcome.error = errno;
    // Merging first lets dropAll also let go of the watches added in this call.
    watches_.merge(kept);
    dropAll();
    return outcome;
  }
  // Descriptors not handed back this time belong to folders no longer listed.
  for (const int watch : watches_)
    if (!kept.count(watch)) ::inotify_rm_watch(fd_, watch);
  watches_ = std::move(kept);
  outcome.watching = true;
  outcome.watched = watches_.size();
  return outcome;
}

bool FolderTreeWatch::takeChanges() {
  if (fd_ < 0) return false;
  alignas(inotify_event) char buffer[16384];
  bool changed = false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // IN_IGNORED is not in the mask, so letting go of a watch alone reports no change; reading
      // goes on until the descriptor is empty.
      if ((event->mask & (kEvents | IN_Q_OVERFLOW)) != 0) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

std::size_t FolderTreeWatch::systemLimit() {
  std::FILE* file = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re");
  if (!file) return 0;
  unsigned long long limit = 0;
  // An unreadable value counts as 0, the same as a missing file.
  if (std::fscanf(file, "%llu", &limit) != 1) limit = 0;
  std::fclose(file);
  return std::size_t(limit);
}

}  // namespace melvora
