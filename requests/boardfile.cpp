/*
 * Keeps the request board's saved file on a worker thread. run() takes the folder's lock and reads
 * the file back into the board, then installs a saver that only flags a pending write and wakes
 * the thread. The thread writes the whole board once for each batch of flags until the destructor
 * sets stop. The saver shares State through its own pointer, so a saver call that races
 * destruction still reaches a live mutex.
 */
#include "requests/boardfile.h"

#include "platform/datafolder.h"
#include "requests/requestboard.h"

#include <condition_variable>
#include <mutex>

namespace melvora::requests {

namespace {

constexpr qsizetype kMostBytes = 16 * 1024 * 1024;

}  // namespace

struct BoardFile::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool pending = false;
  bool loaded = false;
  bool stop = false;
  QString error;
};

BoardFile::BoardFile(RequestBoard& board, QString folder, std::function<void()> loaded)
    : board_(board),
      folder_(std::move(folder)),
      loaded_callback_(std::move(loaded)),
      state_(std::make_shared<State>()),
      thread_([this] { run(); }) {}

BoardFile::~BoardFile() {
  // The saver is cleared first so the board stops flagging writes; a call already under way holds
  // its own copy of the State pointer.
  board_.setSaver(nullptr);
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  thread_.join();
}

void BoardFile::waitUntilLoaded() {
  std::unique_lock lock(state_->mutex);
  state_->wake.wait(lock, [this] { return state_->loaded; });
}

QString BoardFile::error() const {
  std::lock_guard lock(state_->mutex);
  return state_->error;
}

void BoardFile::run() {
  DataFolder folder(folder_);
  const bool owned = folder.lock("requests.lock") == DataFolder::Lock::Owned;
  QString problem;
  if (!owned) {
    problem = QStringLiteral("The requests are not kept on the disk: %1")
                  .arg(folder.error().isEmpty() ? QStringLiteral("another copy of the program keeps them") : folder.error());
  } else {
    QByteArray bytes;
    const DataFolder::Read read = folder.read(fileName(), bytes, kMostBytes);
    // A file that reads but does not restore is moved aside. Any read result other than Read or
    // Failed leaves problem empty.
    if (read == DataFolder::Read::Read && !board_.restore(bytes)) {
      QString movedTo;
      folder.setAside(fileName(), "requests.json.broken", &movedTo);
      problem = QStringLiteral("The saved requests could not be read; the file was set aside as \"%1\".").arg(movedTo);
    } else if (read == DataFolder::Read::Failed) {
      problem = folder.error();
    }
    board_.setSaver([state = state_] {
      {
        std::lock_guard lock(state->mutex);
        state->pending = true;
      }
      state->wake.notify_all();
    });
  }
  // The callback runs before loaded is set, so waitUntilLoaded returns only after it has finished.
  if (loaded_callback_) loaded_callback_();
  std::unique_lock lock(state_->mutex);
  state_->error = problem;
  state_->loaded = true;
  state_->wake.notify_all();
  for (;;) {
    state_->wake.wait(lock, [this] { return state_->stop || state_->pending; });
    // pending is tested before stop, so a change flagged before the destructor's stop is still
    // written before the thread ends. The lock is released while writing, so saver calls made
    // meanwhile only set pending again and go into one later write.
    if (state_->pending) {
      state_->pending = false;
      lock.unlock();
      // The board as it is now: changes that came meanwhile are in it.
      const bool written = folder.replace(fileName(), board_.saved());
      lock.lock();
      if (!written) state_->error = folder.error();
      continue;
    }
    if (state_->stop) break;
  }
}

}  // namespace melvora::requests
