// The request board's saved copy in the program's data folder
// ("requests.json"): tonight's tables with their tokens, the walk-ins and
// the requests, so cards printed before a restart still work that night and
// no request waiting for the host is lost to a crash.
//
// Its own thread reads the file when it starts (the board takes it back,
// then tells it of every change) and writes the board whole after each
// change (platform/datafolder.h: the disk holds the old copy or the new
// one, never a mix); changes that come faster than the disk are written as
// one. A file that cannot be read as a board is set aside, never trusted.
// A second running copy of the program (the folder's lock held elsewhere)
// keeps its board in memory only.
//
// Threads: made and destroyed on one thread; nothing here waits for the
// disk except the destructor, which writes the last change first.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace melvora::requests {

class RequestBoard;

class BoardFile {
 public:
  // `loaded` is called on the file's thread once the board has taken the
  // file back (or there was none).
  BoardFile(RequestBoard& board, QString folder, std::function<void()> loaded = nullptr);
  ~BoardFile();
  BoardFile(const BoardFile&) = delete;
  BoardFile& operator=(const BoardFile&) = delete;

  static const char* fileName() { return "requests.json"; }
  // Blocks until the file has been read and taken back (for tests).
  void waitUntilLoaded();
  // The last thing that went wrong, "" when nothing did.
  QString error() const;

 private:
  struct State;
  void run();

  RequestBoard& board_;
  const QString folder_;
  std::function<void()> loaded_callback_;
  // Shared with the board's saver, which a server thread may still be
  // calling while this object goes.
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace melvora::requests
