#include "requests/boardfile.h"

#include "platform/datafolder.h"
#include "requests/requestboard.h"

namespace melvora::requests {

namespace {

constexpr qsizetype kMostBytes = 16 * 1024 * 1024;

}  // namespace

BoardFile::BoardFile(RequestBoard& board, QString folder, std::function<void()> loaded)
    : board_(board), folder_(std::move(folder)), loaded_callback_(std::move(loaded)), thread_([this] { run(); }) {}

BoardFile::~BoardFile() {
  // No change is handed over after this (the board calls its saver under
  // its lock); what was handed over is written before the thread ends.
  board_.setSaver(nullptr);
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BoardFile::waitUntilLoaded() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return loaded_; });
}

QString BoardFile::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void BoardFile::run() {
  DataFolder folder(folder_);
  const bool owned = folder.lock("requests.lock") == DataFolder::Lock::Owned;
  QString problem;
  if (!owned) problem = QStringLiteral("The requests are not kept on the disk: %1").arg(folder.error().isEmpty() ? QStringLiteral("another copy of the program keeps them") : folder.error());
  if (owned) {
    QByteArray bytes;
    const DataFolder::Read read = folder.read(fileName(), bytes, kMostBytes);
    if (read == DataFolder::Read::Read && !board_.restore(bytes)) {
      QString movedTo;
      folder.setAside(fileName(), "requests.json.broken", &movedTo);
      problem = QStringLiteral("The saved requests could not be read; the file was set aside as \"%1\".").arg(movedTo);
    } else if (read == DataFolder::Read::Failed) {
      problem = folder.error();
    }
    board_.setSaver([this](QByteArray saved) {
      {
        std::lock_guard lock(mutex_);
        pending_ = std::move(saved);
      }
      wake_.notify_all();
    });
  }
  if (loaded_callback_) loaded_callback_();
  std::unique_lock lock(mutex_);
  error_ = problem;
  loaded_ = true;
  wake_.notify_all();
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_; });
    if (pending_) {
      const QByteArray bytes = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      const bool written = folder.replace(fileName(), bytes);
      lock.lock();
      if (!written) error_ = folder.error();
      continue;
    }
    if (stop_) break;
  }
}

}  // namespace melvora::requests
